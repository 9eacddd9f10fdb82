#pragma once

// The wren screens of the screenshots: the look sheet of a sample chat, the chat header with its
// wren beside the title, the transcript's foot wren, and a strip of chat wrens in every state with
// their marks as badges and in slots, at one and two device pixels per point.

#include <QString>

#include <functional>

class AppModel;
class QQuickWindow;

namespace WrenScreen {
// `save` writes each picture under its name (once per look). Returns the number of pictures that
// could not be made.
int render(AppModel &model, const std::function<void(QQuickWindow *, const QString &stem)> &save);
} // namespace WrenScreen
