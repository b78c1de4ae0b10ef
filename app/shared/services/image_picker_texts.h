// The image picker's window texts in the language in force.
#pragma once

#include "platform/image_picker.h"

ImagePickerTexts imagePickerTexts();
