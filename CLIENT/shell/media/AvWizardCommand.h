#pragma once

class CAvRelay;
class QWidget;

// The main window's "音视频调节" command: runs the audio and video setup wizard from its library over
// parent. 0 without a parent or while a wizard started here still runs (the user is told), else 1; a
// library that cannot be loaded is logged and shown nothing. While the hub has media running the user is
// asked first: the hub's devices close for the wizard and open again after it, or nothing runs.
int OpenAvWizard(QWidget* parent, CAvRelay* hub = nullptr);
