#pragma once

// The one table of numbered pictures: a control asks for a picture by its resource number, and the number
// names a file under the program folder that res/make_skins.py draws (skins/...). A new picture gets a row
// in SkinResources.cpp and a drawing in that script, at the size the control expects.
// Returns the file's path relative to the program folder, or nullptr for an unknown id.
const char* SkinResourcePath(unsigned id);
