/*
 * Checks that JSON text becomes a document whose errors and values can be placed by line and
 * column. Text is given directly or read from a file, and what is refused comes back as one
 * message with the name, line and column in front. The first tests compare those messages for bad
 * syntax, for input that is refused though a parser might take it, and for files that cannot be
 * read. The last ones go the other way, from a JSON pointer into a good document to the position
 * where its value starts.
 */
#include "host/json/JsonDocument.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include "InputErrorOf.h"
#include "TempFile.h"
#include "host/json/TextFile.h"

using host::InputError;
using host::JsonDocument;
using host::JsonPointer;
using host::TextPosition;

namespace {

// Gives the message of the error, or "no error" when the text is accepted.
std::string syntaxError(std::string const& text) {
  return inputErrorOf([&] { JsonDocument::fromText(text, "f.json"); });
}

TEST(JsonDocumentSyntax, placesTheErrorWhereTheParserStopped) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // A syntax error is placed at the character that could not be taken: in `{"a": tru}` that is the
  // brace in column 10, not the start of the word. When the text ends too soon it is one past the
  // last character, so the five characters of `[1, 2` give column 6. A number too large is placed
  // at its first digit or sign instead, as it is well formed and wrong only as a whole.
  Case const cases[] = {
      {"", "f.json:1:1: syntax error while parsing value - unexpected end of input; "
           "expected '[', '{', or a literal"},
      {"{\"a\": tru}", "f.json:1:10: syntax error while parsing value - invalid literal; "
                       "last read: '\"a\": tru}'"},
      {"{\n  \"a\": 1,\n}", "f.json:3:1: syntax error while parsing object key - unexpected "
                            "'}'; expected string literal"},
      {"[1, 2", "f.json:1:6: syntax error while parsing array - unexpected end of input; "
                "expected ']'"},
      {"[1] 2", "f.json:1:5: syntax error while parsing value - unexpected number literal; "
                "expected end of input"},
      {"{\"at\":\n  [0, 1e999]}", "f.json:2:7: number overflow parsing '1e999'"},
      {"\n\n-1e400", "f.json:3:1: number overflow parsing '-1e400'"},
  };
  for (Case const& c : cases) EXPECT_EQ(syntaxError(c.text), c.expected) << c.text;
}

TEST(JsonDocumentSyntax, refusesWhatNoStateFileMeans) {
  // The length is given because a NUL would otherwise end the string. The object takes 13
  // characters, so the NUL is in column 14; without this check the text after it might go unseen.
  EXPECT_EQ(syntaxError(std::string("{\"slotId\": 1}\0garbage", 22)),
            "f.json:1:14: a NUL byte, which JSON text never holds");
  EXPECT_EQ(syntaxError("{\"a\": 1,\n \"b\": 2, \"a\": 3}"), "f.json:2:10: duplicate key \"a\" in an object");
  // An escaped NUL is allowed in a key, and keys are compared at full length. The message writes
  // it escaped again, so it cannot cut the line short.
  EXPECT_EQ(syntaxError("{\"x\": {\"a\\u0000\": 1, \"a\\u0000\": 2}}"),
            "f.json:1:22: duplicate key \"a\\u0000\" in an object");
  std::string const longKey(5000, 'k');
  // The position is that of the second key: a brace, 5002 characters of quoted key and the five of
  // `: 1, ` put it in column 5009. Only 37 bytes of it are quoted, followed by its length.
  EXPECT_EQ(syntaxError("{\"" + longKey + "\": 1, \"" + longKey + "\": 2}"),
            "f.json:1:5009: duplicate key \"" + longKey.substr(0, 37) + "\"... (5000 bytes) in an object");
  // One line however deep, found as the parser reaches it.
  std::string const deep = std::string(100000, '[') + std::string(100000, ']');
  // The 33rd bracket is refused when it is reached, so the depth of the rest costs no stack.
  EXPECT_EQ(syntaxError(deep), "f.json:1:33: nested deeper than 32 levels");
  EXPECT_EQ(syntaxError("[" + std::string(31, '[') + std::string(31, ']') + "]"), "no error") << "32 levels are good";
}

TEST(JsonDocumentSyntax, quotesAtMostTheEndOfALongToken) {
  // The raw control character makes the token fail after a million good ones; the message keeps
  // the last 32 and writes the control character out by its number.
  std::string const message = syntaxError("{\"hostname\": \"" + std::string(1 << 20, 'a') + "\x01\"}");
  EXPECT_LT(message.size(), 200U) << message.substr(0, 200);
  EXPECT_TRUE(message.ends_with("last read: '..." + std::string(32, 'a') + "<U+0001>'")) << message;
}

TEST(JsonDocumentSyntax, aLargeObjectIsAMapLikeAnyOther) {
  std::string text = "{";
  for (int i = 0; i < 100000; ++i) text += (i ? ",\"e" : "\"e") + std::to_string(i) + "\": " + std::to_string(i);
  JsonDocument const doc = JsonDocument::fromText(text + "}", "big.json");
  EXPECT_EQ(doc.value().size(), 100000U);
  EXPECT_EQ(doc.value()["e99999"], 99999);
  EXPECT_EQ(doc.value().begin().key(), "e0") << "members keep the order they were written in";
  // The closing brace is not part of `text`, which ends in the five digits of 99999, so the value
  // starts four columns before its last.
  EXPECT_EQ(doc.locate(JsonPointer("/e99999")).column, text.size() - 4);
}

TEST(JsonDocumentSyntax, columnsCountCharactersNotBytes) {
  // 'é' is two bytes; a byte order mark is not shown by editors.
  EXPECT_EQ(syntaxError("{\"é\": [1, x]}").substr(0, 12), "f.json:1:11:");
  EXPECT_EQ(syntaxError("\xEF\xBB\xBF{\"a\" 1}").substr(0, 11), "f.json:1:6:");
  EXPECT_EQ(syntaxError("{\"a\":\n \"x\ny\"}").substr(0, 11), "f.json:2:4:");
}

TEST(JsonDocumentFile, namesTheFileInEveryError) {
  TempFile bad("bad.json", "{\n\"a\": [1,]\n}");
  EXPECT_EQ(inputErrorOf([&] { JsonDocument::fromFile(bad.path()); }),
            bad.path() + ":2:9: syntax error while parsing value - unexpected ']'; "
                         "expected '[', '{', or a literal");
  // Without content no file is made. Errors in reading have no place in the text, so they are
  // given 1:1 to keep the form of the message the same.
  TempFile missing("missing.json");
  EXPECT_EQ(inputErrorOf([&] { JsonDocument::fromFile(missing.path()); }),
            missing.path() + ":1:1: cannot read: No such file or directory");
  std::string const dir = std::filesystem::path(testing::TempDir()).string();
  EXPECT_EQ(inputErrorOf([&] { JsonDocument::fromFile(dir); }), dir + ":1:1: cannot read: Is a directory");
}

TEST(JsonDocumentFile, readsOnlyRegularFilesOfBoundedSize) {
  TempFile fifo("fifo.json");
  ASSERT_EQ(mkfifo(fifo.path().c_str(), 0600), 0);
  EXPECT_EQ(inputErrorOf([&] { JsonDocument::fromFile(fifo.path()); }),
            fifo.path() + ":1:1: cannot read: not a regular file") << "opened without waiting for a writer";
  TempFile zero("zero.json");
  // The link is followed, and what it leads to is judged: /dev/zero would give bytes without end.
  std::filesystem::create_symlink("/dev/zero", zero.path());
  EXPECT_EQ(inputErrorOf([&] { JsonDocument::fromFile(zero.path()); }),
            zero.path() + ":1:1: cannot read: not a regular file");
  TempFile huge("huge.json", "{}");
  std::filesystem::resize_file(huge.path(), host::textFileMax + 1);  // sparse: costs no disk
  EXPECT_EQ(inputErrorOf([&] { JsonDocument::fromFile(huge.path()); }),
            huge.path() + ":1:1: cannot read: larger than 64 MiB");
}

TEST(JsonDocumentFile, aWaitingStopSignalEndsALargeRead) {
  TempFile large("large.json", "[" + std::string(4 << 20, ' ') + "]");
  sigset_t term, before;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  // Blocked, the signal raised next stays pending instead of ending the test process, and the
  // reader can find it waiting.
  ASSERT_EQ(sigprocmask(SIG_BLOCK, &term, &before), 0);
  raise(SIGTERM);
  std::string const error = inputErrorOf([&] { JsonDocument::fromFile(large.path()); });
  // Ten thousand short values, enough for the parser to look for the signal on the way. The zeros
  // stand in the even columns, so column 8190 is the 4095th of them: the parser stopped well
  // before the end.
  std::string zeros = "[0";
  for (int i = 1; i < 10000; ++i) zeros += ",0";
  std::string const parsing = inputErrorOf([&] { JsonDocument::fromText(zeros + "]", "f.json"); });
  timespec const now{0, 0};
  // Takes the pending SIGTERM away, with no wait if there is none. This must come before the old
  // mask is restored, or the signal would be delivered then and end the process.
  sigtimedwait(&term, nullptr, &now);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  EXPECT_EQ(error, large.path() + ":1:1: cannot read: interrupted by a stop signal");
  EXPECT_EQ(parsing, "f.json:1:8190: interrupted by a stop signal") << "parsing gives way too";
  // The same file is good once no signal waits, so it was only the signal that ended the first
  // read.
  EXPECT_EQ(inputErrorOf([&] { JsonDocument::fromFile(large.path()); }), "no error");
}

TEST(JsonDocumentFile, readsAGoodFile) {
  TempFile good("good.json", "{\"a\": [1, 2]}");
  EXPECT_EQ(JsonDocument::fromFile(good.path()).value()["a"][1], 2);
}

// The spacing is uneven on purpose: a space before a colon, a tab, an array over two lines and
// keys with a slash, a tilde and an é. A position worked out from the values alone would miss
// these.
class JsonDocumentLocate : public testing::Test {
 protected:
  JsonDocument doc = JsonDocument::fromText(
      "{\n"
      "  \"interface/status/all\": {\n"
      "    \"intfStatus\": {\"Ethernet1\" : {\"deviceName\":\"et1\",  \"up\": true}},\n"
      "    \"list\": [ 10 , [ -2.5e3,\n"
      "\t{\"x~y\": null} ] , \"\" ]\n"
      "  },\n"
      "  \"n\":7,\"dux\": 1, \"dup\": {\"k\": \"é\"}, \"é\": \"v\"\n"
      "}\n",
      "state.json");

  TextPosition at(std::string const& pointer) const { return doc.locate(JsonPointer(pointer)); }
};

TEST_F(JsonDocumentLocate, findsTheStartOfEveryKindOfValue) {
  struct Case {
    std::string pointer;
    TextPosition expected;
  };
  Case const cases[] = {
      {"", {1, 1}},
      {"/interface~1status~1all", {2, 27}},
      {"/interface~1status~1all/intfStatus", {3, 19}},
      {"/interface~1status~1all/intfStatus/Ethernet1", {3, 34}},
      {"/interface~1status~1all/intfStatus/Ethernet1/deviceName", {3, 48}},
      {"/interface~1status~1all/intfStatus/Ethernet1/up", {3, 62}},
      {"/interface~1status~1all/list", {4, 13}},
      {"/interface~1status~1all/list/0", {4, 15}},
      {"/interface~1status~1all/list/1", {4, 20}},
      {"/interface~1status~1all/list/1/0", {4, 22}},
      {"/interface~1status~1all/list/1/1", {5, 2}},
      {"/interface~1status~1all/list/1/1/x~0y", {5, 10}},
      {"/interface~1status~1all/list/2", {5, 20}},
      {"/n", {7, 7}},
      {"/dup", {7, 26}},
      {"/dup/k", {7, 32}},
      {"/é", {7, 43}},
  };
  for (Case const& c : cases) EXPECT_EQ(at(c.pointer), c.expected) << c.pointer;
  EXPECT_EQ(doc.value()["dup"]["k"], "é");
}

TEST_F(JsonDocumentLocate, anAbsentPathFallsBackToItsNearestAncestor) {
  // Neither Ethernet9 nor anything below it exists, so the position is that of `intfStatus`, the
  // last part of the path that does.
  EXPECT_EQ(at("/interface~1status~1all/intfStatus/Ethernet9/deviceName"), (TextPosition{3, 19}));
  EXPECT_EQ(at("/interface~1status~1all/list/7"), (TextPosition{4, 13}));
  EXPECT_EQ(at("/nothing"), (TextPosition{1, 1}));
}

TEST_F(JsonDocumentLocate, errorAtPutsFileLineAndColumnFirst) {
  auto const path = JsonPointer("/interface~1status~1all/intfStatus/Ethernet1/deviceName");
  // `errorAt` returns the error and leaves throwing it to the caller.
  EXPECT_STREQ(doc.errorAt(path, "bad name \"et1\"").what(), "state.json:3:48: bad name \"et1\"");
}

TEST(JsonDocumentLocateScalar, aBareScalarStartsAfterLeadingSpace) {
  auto const doc = JsonDocument::fromText("\n\n   42  \n", "n.json");
  // The empty pointer means the whole document, here a number after two empty lines and three
  // spaces.
  EXPECT_EQ(doc.locate(JsonPointer()), (TextPosition{3, 4}));
  EXPECT_EQ(doc.value(), 42);
}

}  // namespace
