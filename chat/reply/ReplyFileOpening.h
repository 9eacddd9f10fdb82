#pragma once

// How a file that a reply names opens when the person clicks it: the stored choice (beside the
// chat, with its default application, or in a Files view), the action that choice gives for a
// file (files the app cannot show itself are only downloaded), and whether a saved file may be
// handed to this computer's default application at all.

#include <QString>

#include <optional>

enum class ReplyFileOpening { beside, open, showInFiles };

namespace ReplyFileOpenings {
// The user-defaults key of the choice.
extern const QString key;
QString rawValue(ReplyFileOpening opening);
// "beside", "open" or "showInFiles"; anything else (and nothing) reads as beside.
ReplyFileOpening fromRaw(const std::optional<QString> &raw);
// The stored choice, read afresh.
ReplyFileOpening current();
} // namespace ReplyFileOpenings

enum class ReplyFileAction { download, openBeside, downloadAndOpen, showInFiles };

// Whether the app's document viewer shows the file (Markdown, pictures, SVG, PDF, source code,
// and plain text by extension or by a well-known name such as README or Procfile).
bool isViewableFile(const QString &path);
ReplyFileAction replyFileAction(const QString &path, ReplyFileOpening preference, bool inChat);

// What opening a saved copy does. Scripts, programs, desktop launchers, web pages and SVG
// pictures (by name or by content) never go to the default application from a reply: they show
// in the app beside the chat when the app can show them there, else the person is asked first.
enum class SavedFileOpening { system, beside, ask };
// `localPath` is the saved copy (its content is looked at too); `serverPath` the file's path on the
// server; `beside` whether a document can open beside the chat (a chat on the file's server).
SavedFileOpening savedFileOpening(const QString &localPath, const QString &serverPath, bool beside);
// Whether a file of this name or content could run or show active content when opened.
bool isRiskyToOpen(const QString &localPath);
