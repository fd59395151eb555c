#pragma once

// Has screen readers meet a form's toolkit window as a window (a frame) named
// by the form's caption, not as a plain panel. Installs once however often it is called.
void ExposeFormWindowsAsWindows();
