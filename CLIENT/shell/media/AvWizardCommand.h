#pragma once

class QWidget;

// The main window's "音视频调节" command: runs the audio and video setup wizard from its library over
// parent. 0 without a parent or while a wizard started here still runs (the user is told), else 1; a
// library that cannot be loaded is logged and shown nothing.
int OpenAvWizard(QWidget* parent);
