#pragma once
// A reference to character 0 ("&#0;", "&#x00;", not XML, as a faulty tool
// writes it) in the text or an attribute value of UTF-8 markup: the XML
// parser would write a NUL there and so cut the text after it, which a save
// would then write back cut. Every text the console parses from the server
// (a reply, a server-held file, a pushed list's frame) is mended so first.
#include <cstddef>

// Rewrites each such reference as U+FFFD, as another reference to no
// character reads (the parser writes that one as bytes that are no UTF-8,
// read as U+FFFD). Not in comments, CDATA, processing instructions or a
// declaration, where the parser takes "&#0;" as the text it is. The text is
// rewritten where it lies (U+FFFD takes fewer bytes than the reference);
// returns its new size.
size_t MendNulReferences(char *text, size_t size);
