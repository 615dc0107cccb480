#pragma once

#include <string>
#include <vector>

namespace orbel {

// Puts PNG images into a Windows icon file (.ico): the six-byte directory
// header, one sixteen-byte entry per image, then the PNG files as they are,
// in the order given. Each image's width, height and bits per pixel are read
// from its PNG header, so the directory always agrees with the images. Every
// number is little-endian; a width or height of 256 is stored as 0.
//
// False, with `error` saying why and `ico` left as it was, when there is no
// image, more than an icon can list, or an image that is no PNG or is not
// between 1 and 256 pixels wide and high.
bool MakeIcoFile(const std::vector<std::string>& pngs, std::string& ico, std::string& error);

}  // namespace orbel
