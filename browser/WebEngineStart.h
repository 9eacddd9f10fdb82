#pragma once

// Readies the application for Qt WebEngine before the application object exists, without linking
// the engine: the one OpenGL context the engine's threads share, and, only when the process runs
// as root (Chromium refuses its sandbox there), the sandbox turned off. The engine itself is
// loaded later, with the first web page.
namespace WebEngineStart {
void prepare();
// Whether prepare() turned the sandbox off.
bool sandboxOff();
} // namespace WebEngineStart
