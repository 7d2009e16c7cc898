#pragma once
// Pages made to cost a web view far more than their size: each is what an
// audit found to freeze the program or exhaust its memory, generated at the
// size it was found at (or any other).
#include <string>

namespace fixtures {

// The FAQ page with its text inside `levels` nested one-cell tables (about
// 700 bytes at 20 levels).
std::string nestedTablesPage(int levels);
// `count` unclosed spans each followed by a stray end tag (200 KB at 20,000).
std::string strayEndTagsPage(int count);
// A style sheet of `rules` class rules over a short page (1.85 MB at 50,000).
std::string manyStyleRulesPage(int rules);
// `count` pictures, the i-th at "<prefix><i>.png".
std::string manyPicturesPage(int count, const std::string& prefix);
// `count` floating boxes side by side.
std::string manyFloatsPage(int count);
// The FAQ page's text.
std::string questionsPage();
// Bytes packed as gzip, as a server sends them under "Content-Encoding: gzip"
// (a page of 16 MB of blanks packs into some 16 KB).
std::string gzipped(const std::string& bytes);

}  // namespace fixtures
