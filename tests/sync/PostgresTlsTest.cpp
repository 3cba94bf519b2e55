// The one TLS case: a server on loopback with a certificate from a test
// authority, reached under a host name as a remote server is, so the
// connection is made with "verify-full".

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "sync/PostgresCloud.h"
#include "tests/support/TempDir.h"
#include "tests/sync/PgScratch.h"
#include "tests/sync/PrivatePgServer.h"

namespace morlane::test {
namespace {

using ::testing::HasSubstr;

// Used both as the certificate's DNS name and as the host the client asks for; the two must agree
// for the name check to pass.
const std::string serverName = "db.morlane.test";

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

// Builds an extension from its configuration text and appends it. `X509_add_ext` stores a copy, so
// the one made here is freed.
void extend(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    ASSERT_TRUE(extension);
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// A null `issuer` makes a self-signed authority, for which the caller passes the same key twice.
// Otherwise the result is a server certificate signed with the issuer's key.
Certificate makeCertificate(const char* commonName, EVP_PKEY* key, X509* issuer,
                            EVP_PKEY* issuerKey, long serial) {
    Certificate c(X509_new(), X509_free);
    // Versions are counted from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(c.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c.get()), serial);
    // Valid from an hour ago until a day from now, which leaves room for a small clock difference.
    X509_gmtime_adj(X509_getm_notBefore(c.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(c.get()), 24 * 3600);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(c.get()), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // Needs the subject filled in first, because a self-signed certificate copies its own name as
    // the issuer.
    X509_set_issuer_name(c.get(), X509_get_subject_name(issuer ? issuer : c.get()));
    X509_set_pubkey(c.get(), key);
    if (!issuer) {
        // Verification accepts a certificate as an issuer only if it is marked as an authority
        // that may sign others.
        extend(c.get(), c.get(), NID_basic_constraints, "critical,CA:TRUE");
        extend(c.get(), c.get(), NID_key_usage, "critical,keyCertSign");
    } else {
        extend(c.get(), issuer, NID_subject_alt_name, ("DNS:" + serverName).c_str());
    }
    // Signing comes last, because the signature covers every field and extension set above.
    X509_sign(c.get(), issuerKey, EVP_sha256());
    return c;
}

// Either pointer may be null and is then left out, so a file can hold a certificate or a key
// alone. The key is written without encryption, so no passphrase is needed to read it.
void writePem(const std::filesystem::path& path, X509* certificate, EVP_PKEY* key) {
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_TRUE(file);
    if (certificate) PEM_write_X509(file, certificate);
    if (key) PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(file);
}

// Binds to port 0, left by the zeroed address, so the kernel picks a free port, which
// `getsockname` reads back. The socket is closed before returning so that the server can take the
// port.
int freeLoopbackPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(s);
    return ntohs(address.sin_port);
}

// A server of its own for this test, with TLS on a loopback port and a
// certificate for `serverName` from a test authority.
class TlsServer {
public:
    TlsServer() {
        Key authorityKey(EVP_EC_gen("P-256"), EVP_PKEY_free);
        Key serverKey(EVP_EC_gen("P-256"), EVP_PKEY_free);
        // The authority signs itself and then the server's certificate. Both carry the same issuer
        // name, so their serial numbers, 1 and 2, must differ.
        auto authority = makeCertificate("Morlane Test Authority", authorityKey.get(), nullptr,
                                         authorityKey.get(), 1);
        auto server = makeCertificate(serverName.c_str(), serverKey.get(), authority.get(),
                                      authorityKey.get(), 2);
        // Clients are given only the authority's certificate; its private key is never written to
        // disk.
        authorityFile = (files / "authority.pem").string();
        writePem(authorityFile, authority.get(), nullptr);
        writePem(files / "server.crt", server.get(), nullptr);
        writePem(files / "server.key", nullptr, serverKey.get());
        port = freeLoopbackPort();
        // Started last, since it is given the port and the paths of files that must already exist.
        postgres.emplace(std::to_string(port) + " " + (files / "server.crt").string() + " " +
                         (files / "server.key").string());
    }

    // Declared before `postgres`, so the directory is removed only after the server object is
    // gone.
    TempDir files;
    std::string authorityFile;
    int port = 0;
    std::optional<PrivatePgServer> postgres;
};

TEST(PostgresTlsTest, ARemoteServerMustProveItsNameWithACertificateOfATrustedAuthority) {
    // The server test.sh starts says PostgreSQL can run here at all.
    if (!testServer()) GTEST_SKIP() << noTestServer;
    TlsServer server;
    ASSERT_TRUE(server.postgres->started) << server.postgres->conninfo;

    const CloudServerSettings settings{serverName, server.port, "postgres", "postgres"};
    // Makes sure the host name really selects verified TLS, without which the checks below would
    // prove nothing.
    ASSERT_EQ(settings.transport(), CloudServerSettings::Transport::verifiedTls);
    // The name is the certificate's; the address is where the test server is.
    auto reach = [&](std::string_view authorities) {
        auto parameters = settings.connectionParameters(server.postgres->password(), authorities);
        // libpq connects to `hostaddr` without looking the name up, yet still checks the
        // certificate against `host`.
        parameters.emplace_back("hostaddr", "127.0.0.1");
        return parameters;
    };

    PgWaker waker;
    // Asks the server about this very session: "t" is PostgreSQL's text for true, so the
    // connection is encrypted.
    auto connection =
        PgConnection::open(reach(server.authorityFile), waker, std::chrono::seconds(30));
    EXPECT_EQ(
        connection->run("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()").text(0, 0),
        "t");
    PostgresCloud trusted(reach(server.authorityFile));
    EXPECT_EQ(trusted.checkAccount(), std::nullopt);

    // The system's authorities never signed the test certificate.
    PostgresCloud untrusted(reach(CloudServerSettings::systemAuthorities));
    const auto refused = untrusted.checkAccount();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind, CloudProblem::Kind::unreachable);
    EXPECT_THAT(refused->message, HasSubstr("certificate"));
}

}  // namespace
}  // namespace morlane::test
