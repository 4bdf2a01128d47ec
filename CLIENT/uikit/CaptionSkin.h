#pragma once

class CSkinDialog;

// The caption band and buttons of a skinned dialog: its skin folder becomes the program's caption folder and
// the caption pictures are loaded. Every skinned dialog calls it once, when it is set up; without it the
// dialog shows a plain band.
void LoadCaptionSkin(CSkinDialog& dialog);
