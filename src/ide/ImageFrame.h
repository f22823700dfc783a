// The image viewer's document frame; its own class so that the image
// template creates frames of its own kind. Owned like every document frame.
#pragma once

#include "ide/ChildFrame.h"

class CImageFrame : public CChildFrame
{
public:
    using CChildFrame::CChildFrame;
};
