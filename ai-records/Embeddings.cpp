#include "ai-records/Embeddings.h"

#include <algorithm>
#include <cmath>

namespace morlane {

namespace {

// Sum of a[i] × b[i] over the common prefix, from 0.0 in index order. Each
// product is rounded before it is added (this file is built without fused
// multiply-add), so the result matches summing a separately stored array of
// products, bit for bit.
double sumOfProducts(const std::vector<double>& a, const std::vector<double>& b) {
    const std::size_t n = std::min(a.size(), b.size());
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double product = a[i] * b[i];
        sum += product;
    }
    return sum;
}

}  // namespace

double Vector::cosineSimilarity(const std::vector<double>& a, const std::vector<double>& b) {
    const double dot = sumOfProducts(a, b);
    const double aa = sumOfProducts(a, a);
    const double bb = sumOfProducts(b, b);
    return dot / (std::sqrt(aa) * std::sqrt(bb));
}

double Vector::cosineDifference(const std::vector<double>& a, const std::vector<double>& b) {
    return 1.0 - cosineSimilarity(a, b);
}

}  // namespace morlane
