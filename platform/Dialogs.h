// The three small modal dialogs of the engine's editors: a message with an OK button, a one-line
// input box and a picture-file chooser. They go through the current dialog provider: by default
// modal X windows (drawn with core X fonts, used with keyboard and mouse); tests install a
// provider of their own with scripted answers.
#pragma once

#include "platform/Export.h"

#include <string>

KAVORI_EXPORT_BEGIN
namespace kavori {

class TDialogProvider {
public:
    virtual ~TDialogProvider() = default;
    // Shows the text and returns when the user has closed it.
    virtual void ShowMessage(const std::string& text) = 0;
    // Asks for one line of text, starting with value; true and the text in value when the
    // user confirms, false (value unchanged) when cancelled.
    virtual bool InputQuery(const std::string& caption, const std::string& prompt,
                            std::string& value) = 0;
    // Asks for the name of a picture file, starting with fileName; title empty: the default
    // title. True and the name in fileName when confirmed; false, fileName unchanged, otherwise.
    // A read-only file is not accepted.
    virtual bool PromptForPictureFile(std::string& fileName, const std::string& title) = 0;
};

// The modal X window dialogs.
TDialogProvider& XDialogProvider();

// The provider in use, and replacing it (null: the X dialogs); returns the previous one.
TDialogProvider& DialogProvider();
TDialogProvider* SetDialogProvider(TDialogProvider* provider);

// True for a name with the extension of a picture file the engine reads (.bmp, .png), in
// any case: the picture-file dialog lists those.
bool IsPictureFileName(const std::string& fileName);

}  // namespace kavori
KAVORI_EXPORT_END
