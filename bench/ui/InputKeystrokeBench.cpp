// A keystroke in the message field while it holds 100 kB of text: the key
// event, the field's height check and the repaint that follows, as the user
// waits for them. Typed at the end (where one usually types) and in the
// middle. Target: under 16 ms, one frame.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>
#include <QTextCursor>

#include "bench/support/QtBenchMain.h"
#include "conversation/ChatInputBar.h"
#include "conversation/PlaceholderTextView.h"

namespace {

// About 100 kB of prose in lines and paragraphs, as a long paste would be.
QString hundredKilobytes() {
    QString text;
    for (int line = 0; text.size() < 100 * 1024; ++line) {
        text += QStringLiteral("Line %1 of a long pasted log, with words of ordinary length. ")
                    .arg(line);
        text += line % 5 == 4 ? QStringLiteral("\n\n") : QStringLiteral("\n");
    }
    return text;
}

void BM_KeystrokeIn100kB(benchmark::State& state) {
    const bool atEnd = state.range(0) == 0;
    morlane::ChatInputBar bar(nullptr, nullptr);
    bar.resize(680, 200);
    bar.show();
    morlane::PlaceholderTextView* field = bar.textView();
    field->setPlainText(hundredKilobytes());
    QTextCursor cursor = field->textCursor();
    cursor.movePosition(atEnd ? QTextCursor::End : QTextCursor::Start);
    if (!atEnd) cursor.setPosition(field->document()->characterCount() / 2);
    field->setTextCursor(cursor);
    field->ensureCursorVisible();
    QApplication::processEvents();
    for (auto _ : state) {
        QTest::keyClick(field, Qt::Key_A);
        // The relayout and the paint it asks for.
        QApplication::processEvents();
    }
    state.SetLabel(atEnd ? "typed at the end" : "typed in the middle");
}

}  // namespace

BENCHMARK(BM_KeystrokeIn100kB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return morlane::runQtBenchmarks(argc, argv);
}
