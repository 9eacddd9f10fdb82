#pragma once

// The agent's in-page script: one text, run afresh for every operation in the app's script world
// of a page. It reads the page into text with references to the elements a person acts on
// ("k3xe1": the document's three-letter token, "e", a number that is never reused), describes,
// clicks, types, chooses, scrolls, measures, focuses, reads values, watches for changes and waits
// for quiet. What must outlive one call (the reference table, the change watch, and the function
// the text is the body of, so its compiled code is kept) lives in the world's global object, once
// per document.
//
// Fields that refuse typing (passwords, one-time codes, card numbers) are never typed into, and
// their values are never read back.

#include <QString>

namespace AgentScript {

// The operations' fixed limits and the refusal of typing, as the script holds them.
inline constexpr int maxText = 102400;
inline constexpr int maxElements = 2000;

QString text();

} // namespace AgentScript
