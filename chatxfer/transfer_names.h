// Checks of the names a peer puts into transfer messages. Every name the peer chooses is joined
// to a folder of ours, so none may climb out of it, name a drive, hold a separator where one
// component is expected, or be a name Windows would silently shorten to a parent ("..  ").
#pragma once

#include <string>

// One path component: not empty, not made of dots and blanks only, no control character and
// none of \ / : * ? " < > |.
bool IsSafeNameComponent(const std::wstring& name);
// The name of an offer: one component for a file; one component and a final "\" for a folder.
bool IsSafeTransferName(const std::wstring& name, bool isFile);
// A name below a received folder: "" (the folder itself), or safe components joined by "\",
// with a final "\" for a directory; never a leading "\".
bool IsSafeRelativeName(const std::wstring& name);
