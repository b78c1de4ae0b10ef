// The face step's rules that need no camera: where the mirrored selfie goes.
#pragma once

#include <QString>

namespace FaceCapture {

// The mirrored copy of the camera's picture at `path`: the same folder, the complete base name
// and "_flipped.jpg". It never names the picture itself, in any letter case, so writing the copy
// can never overwrite the picture before it is deleted.
QString mirroredSelfiePath(const QString &path);

} // namespace FaceCapture
