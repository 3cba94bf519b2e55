#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <map>
#include <set>

#include "conversation/markdown/ContentWebView.h"
#include "tests/conversation/ReplyViewHarness.h"

namespace morlane::test {
namespace {

// Examples of the CommonMark examples whose rendering differs on purpose.
const std::map<int, const char*> kDeliberate = {
    {150,
     "unknown element <foo> dropped: the sanitiser keeps standard HTML elements and attributes "
     "only"},
    {163,
     "unknown element <Warning> dropped: the sanitiser keeps standard HTML elements and attributes "
     "only"},
    {169,
     "unknown attribute language dropped: the sanitiser keeps standard HTML elements and "
     "attributes only"},
    {171, "form control <textarea> dropped by the sanitiser"},
    {196, "the Markdown engine reads a title with a blank line in it as no title"},
    {201,
     "unknown element <bar> dropped: the sanitiser keeps standard HTML elements and attributes "
     "only"},
    {491,
     "unknown element <foo> dropped: the sanitiser keeps standard HTML elements and attributes "
     "only"},
    {524,
     "unknown element <bar> dropped: the sanitiser keeps standard HTML elements and attributes "
     "only"},
    {536,
     "unknown element <bar> dropped: the sanitiser keeps standard HTML elements and attributes "
     "only"},
    {602, "bare web addresses become links"},
    {608, "bare web addresses become links"},
    {611, "bare web addresses become links"},
    {612, "bare mail addresses become links"},
    {613,
     "unknown elements dropped: the sanitiser keeps standard HTML elements and attributes only"},
    {614,
     "unknown elements dropped: the sanitiser keeps standard HTML elements and attributes only"},
    {615,
     "unknown elements dropped: the sanitiser keeps standard HTML elements and attributes only"},
    {616,
     "unknown attributes dropped: the sanitiser keeps standard HTML elements and attributes only"},
    {617,
     "unknown element <responsive-image> dropped: the sanitiser keeps standard HTML elements and "
     "attributes only"},
};

// Renders each example in the page and compares its HTML with the expected
// HTML. Both go through the same normalisation: what the page removes on
// purpose everywhere (link targets with a scheme other than web and mail, picture
// sources other than inline data, elements and attributes the sanitiser drops,
// comments) is removed from the expected HTML too,
// highlighting spans are unwrapped, and whitespace between tags is dropped;
// the engine serialises both. Returns the numbers that still differ.
const char* kCompare = R"((function (examples) {
  const content = document.getElementById('content');
  const dropped = 'script,style,iframe,frame,frameset,form,input,button,textarea,select,option,object,embed,'
    + 'link,meta,base,template,dialog,svg,math,title,noscript,xmp,noembed,noframes,plaintext';
  const normalise = (html) => {
    const t = document.createElement('template');
    t.innerHTML = html;
    const root = t.content;
    root.querySelectorAll(dropped).forEach((e) => e.remove());
    const comments = document.createTreeWalker(root, NodeFilter.SHOW_COMMENT);
    const found = [];
    while (comments.nextNode()) found.push(comments.currentNode);
    found.forEach((c) => c.remove());
    root.querySelectorAll('*').forEach((e) => {
      for (const a of Array.from(e.attributes)) {
        const name = a.name.toLowerCase();
        const uri = name === 'href' || name === 'src';
        const allowed = /^(?:(?:https?|mailto):|[^a-z]|[a-z+.\-]+(?:[^a-z+.\-:]|$))/i.test(a.value.trim())
          || (name === 'src' && e.localName === 'img' && /^data:/i.test(a.value));
        // A picture source other than inline data loads nothing until asked.
        const remote = name === 'src' && !/^data:/i.test(a.value.trim());
        if (name.startsWith('on') || name === 'style' || name === 'target' || (uri && !allowed)
            || remote) {
          e.removeAttribute(a.name);
        }
      }
      if (e.localName === 'span' && /\bhljs-/.test(e.className)) e.replaceWith(...e.childNodes);
    });
    root.querySelectorAll('[class=""]').forEach((e) => e.removeAttribute('class'));
    return t.innerHTML.replace(/>\s+</g, '><').trim();
  };
  const differing = [];
  for (const e of examples) {
    markdownPreview('');
    markdownPreview(e.markdown);
    if (normalise(content.innerHTML) !== normalise(e.html)) differing.push(e.number);
  }
  markdownPreview('');
  return differing;
})(%1))";

TEST(CommonMarkTest, TheExamplesRenderAsSpecifiedSaveTheDeliberateDifferences) {
    QFile file(QStringLiteral(MORLANE_MARKDOWN_PAGE_DIR "/commonmark-examples.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    const QJsonArray examples = QJsonDocument::fromJson(file.readAll()).array();
    ASSERT_GT(examples.size(), 600);

    ReplyViewHarness h;
    ASSERT_TRUE(h.waitReady());
    const QString script = QString::fromUtf8(kCompare).arg(
        QString::fromUtf8(QJsonDocument(examples).toJson(QJsonDocument::Compact)));
    const QVariant result = runPageScript(*h.view->webview()->page(), script, 60000);
    ASSERT_TRUE(result.isValid());
    std::set<int> differing;
    for (const QVariant& n : result.toList()) differing.insert(n.toInt());

    std::map<int, QJsonObject> byNumber;
    for (const auto& e : examples)
        byNumber[e.toObject().value(QStringLiteral("number")).toInt()] = e.toObject();
    for (int number : differing) {
        if (kDeliberate.count(number)) continue;
        const auto& e = byNumber[number];
        ADD_FAILURE() << "example " << number << " ("
                      << e.value(QStringLiteral("section")).toString().toStdString() << ")\n"
                      << e.value(QStringLiteral("markdown")).toString().toStdString();
    }
    for (const auto& [number, reason] : kDeliberate) {
        EXPECT_TRUE(differing.count(number))
            << "example " << number << " now renders as specified: " << reason;
    }
}

}  // namespace
}  // namespace morlane::test
