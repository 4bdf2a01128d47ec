#pragma once

// The interface settings step of the login panel's construction: the entry strip holds one entry.
void ApplyInterfaceSettings();
