/*
 * Looks up the three texts anew on each call, passing an English wording along with each key.
 */
#include "shared/services/image_picker_texts.h"

#include "shared/services/app_localizations.h"

using namespace Qt::Literals::StringLiterals;

ImagePickerTexts imagePickerTexts()
{
    return {localizedText(u"takePhoto", u"Take Photo"_s), localizedText(u"cancel", u"Cancel"_s),
            localizedText(u"chooseFromGallery", u"Choose from Gallery"_s)};
}
