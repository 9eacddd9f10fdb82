#pragma once

// Readies Qt WebEngine before the application object exists: its shared graphics context, and,
// only when the process runs as root (Chromium refuses its sandbox there), the sandbox turned off.
namespace WebEngineStart {
void prepare();
// Whether prepare() turned the sandbox off.
bool sandboxOff();
} // namespace WebEngineStart
