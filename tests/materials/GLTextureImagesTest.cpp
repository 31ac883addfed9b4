// Texture images: the registry, the blank size rules, the editors with scripted dialogs, the
// text files of the blank and picture-file kinds, and loading pictures from files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "materials/GLTexture.h"
#include "platform/Dialogs.h"
#include "tests/materials/MaterialsFixtures.h"

namespace kavori {
namespace {

namespace fs = std::filesystem;

// Answers the dialogs from a script and records what was shown.
class ScriptedDialogs : public TDialogProvider {
public:
    // Construction installs this object as the dialog provider and keeps what SetDialogProvider
    // returned, and the destructor hands that back. A local ScriptedDialogs therefore answers
    // dialogs until the end of its scope, and nested ones have to end in reverse order.
    ScriptedDialogs() : FPrevious(SetDialogProvider(this)) {}
    ~ScriptedDialogs() override { SetDialogProvider(FPrevious); }
    void ShowMessage(const std::string& text) override { Shown.push_back(text); }
    // The query is recorded before Answer is looked at, so a cancelled one still appears in Shown.
    // The entry holds value as the caller passed it in, which lets a test check the text offered
    // to the user. On cancel, value is left untouched.
    bool InputQuery(const std::string& caption, const std::string& prompt,
                    std::string& value) override {
        Shown.push_back(caption + "|" + prompt + "|" + value);
        if (!Answer) return false;
        value = *Answer;
        return true;
    }
    // Unlike the two methods above, this one leaves no entry in Shown; a test sees it through the
    // result of Edit alone.
    bool PromptForPictureFile(std::string& fileName, const std::string&) override {
        if (!Answer) return false;
        fileName = *Answer;
        return true;
    }
    // No value means that the user cancels. An answer is not used up: it serves all later dialogs
    // until the test sets another.
    std::optional<std::string> Answer;
    std::vector<std::string> Shown;

private:
    TDialogProvider* FPrevious;
};

class TextureImages : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side out of each other's folders.
        // Tests of one process reuse the name, which works because TearDown removes the folder
        // with its contents.
        FFolder = fs::temp_directory_path() / ("kavori-images-" + std::to_string(getpid()));
        fs::create_directories(FFolder);
    }
    void TearDown() override { fs::remove_all(FFolder); }
    std::string File(const std::string& name) const { return (FFolder / name).string(); }
    template <class T>
    T& ImageOfKind() {
        // The image is chosen by the registered name of T, and the cast result is dereferenced
        // unchecked, so T must be a class the registry knows.
        FTexture.SetImageClassName(T::StaticClass()->ClassName());
        return *As<T>(FTexture.Image());
    }
    // Notices of the texture: every image change reaches it.
    int Notices() const { return FNotices.Count; }

    TGLMaterial FMaterial{nullptr};
    TGLTexture& FTexture = *FMaterial.Texture();

private:
    struct Counter : TObject {
        int Count = 0;
        void Changed(TObject*) { ++Count; }
    } FNotices;
    // The member exists for the side effect of its initializer: the comma expression connects the
    // counter and then yields true. Members are initialized in declaration order, so this line
    // must stay below FTexture and FNotices.
    bool FConnected = (FTexture.SetOnChanged(TNotifyEvent(&FNotices, &Counter::Changed)), true);
    fs::path FFolder;
};

TEST_F(TextureImages, RegistryFindsClassesByExactName) {
    EXPECT_EQ(FindTextureImageClass("TGLPicFileImage"), TGLPicFileImage::StaticClass());
    // The lookup is case-sensitive, and an unknown name gives null rather than an exception.
    EXPECT_EQ(FindTextureImageClass("tglpicfileimage"), nullptr);
    struct Kind {
        const char* Name;
        std::string DisplayName;
        GLenum Target;
    };
    const Kind kinds[] = {{"TGLBlankImage", "Blank Image", GL_TEXTURE_2D},
                          {"TGLPersistentImage", "Persistent Image", GL_TEXTURE_2D},
                          {"TGLPicFileImage", "PicFile Image", GL_TEXTURE_2D},
                          {"TGLCubeMapImage", "CubeMap Image", GL_TEXTURE_CUBE_MAP_ARB}};
    for (const Kind& kind : kinds) {
        FTexture.SetImageClassName(kind.Name);
        EXPECT_EQ(FTexture.Image()->DisplayName(), kind.DisplayName);
        EXPECT_EQ(FTexture.Image()->TextureTarget(), kind.Target);
    }
    EXPECT_THROW({ TGLBlankImage image(&FMaterial); },
                 EInvalidCast);  // the owner must be a texture
}

TEST_F(TextureImages, BlankSizeRules) {
    auto& blank = ImageOfKind<TGLBlankImage>();
    EXPECT_EQ(blank.Width(), 256);
    // Choosing the image class may already have sent notices, so the test compares against a
    // starting count instead of zero.
    int before = Notices();
    blank.SetWidth(0);
    EXPECT_EQ(blank.Width(), 1);
    blank.SetWidth(0);  // 0 differs from the stored 1: stored as 1 again, and invalidated again
    EXPECT_EQ(blank.Width(), 1);
    EXPECT_EQ(Notices(), before + 2);
    // This equals the stored width, so no notice follows. The comparison is made with the raw
    // argument before it is raised to 1, which is why 0 counted as a change above and 1 does not.
    blank.SetWidth(1);
    EXPECT_EQ(Notices(), before + 2);
    TGLBitmap32* bitmap = blank.AcquireBitmap32(GL_TEXTURE_2D);
    EXPECT_EQ(bitmap->Width(), 4);  // rounded up by the bitmap
    EXPECT_EQ(bitmap->Height(), 256);
    // A second request returns the same bitmap object, so callers may acquire repeatedly without a
    // rebuild.
    EXPECT_EQ(blank.AcquireBitmap32(GL_TEXTURE_2D), bitmap);
}

TEST_F(TextureImages, BlankEditor) {
    auto& blank = ImageOfKind<TGLBlankImage>();
    ScriptedDialogs dialogs;
    struct Row {
        std::optional<std::string> Answer;
        bool Changed;
        int Width, Height;
    };
    // The rows build on each other, since the blank image keeps its size between them. Without the
    // x the text is refused and 64 x 32 stays. An unreadable width becomes 256 while the height is
    // still taken. A cancelled query returns true as well, with the size as it was.
    const Row rows[] = {{"64 x 32", true, 64, 32},
                        {"64 32", false, 64, 32},
                        {"a x 32", true, 256, 32},
                        {{}, true, 256, 32}};
    for (const Row& row : rows) {
        dialogs.Answer = row.Answer;
        EXPECT_EQ(blank.Edit(), row.Changed);
        EXPECT_EQ(std::make_pair(blank.Width(), blank.Height()),
                  std::make_pair(row.Width, row.Height));
    }
    // Four rows give five entries, because the refused text adds the message "Invalid size". Each
    // query offers the size left by the row before it, such as 64 x 32 after the first.
    EXPECT_EQ(
        dialogs.Shown,
        (std::vector<std::string>{
            "Blank Image|Enter size|256 x 256", "Blank Image|Enter size|64 x 32", "Invalid size",
            "Blank Image|Enter size|64 x 32", "Blank Image|Enter size|256 x 32"}));
}

TEST_F(TextureImages, BlankFileRoundTrip) {
    auto& blank = ImageOfKind<TGLBlankImage>();
    blank.SetWidth(64);
    blank.SetHeight(32);
    blank.SaveToFile(File("blank.txt"));
    EXPECT_EQ(ReadStringFromFile(File("blank.txt")), "[BlankImage]\r\nWidth=64\r\nHeight=32");
    // The last line has no line end: 12 characters for the section, 8 for the width, 9 for the
    // height and two CR LF pairs make 33 bytes.
    EXPECT_EQ(FileSizeOf(File("blank.txt")), 33);
    // Loading into an image of another material shows that 64 x 32 comes from the file; a new
    // blank image would have 256 x 256.
    TGLMaterial other(nullptr);
    other.Texture()->SetImageClassName("TGLBlankImage");
    TGLTextureImage& loaded = *other.Texture()->Image();
    loaded.LoadFromFile(File("blank.txt"));
    EXPECT_EQ(std::make_pair(loaded.Width(), loaded.Height()), std::make_pair(64, 32));
    // The file is read more strictly than the editor's text: a width that is not a number raises
    // an error here, where the editor falls back to 256.
    WriteStringToFile(File("bad.txt"), "[BlankImage]\r\nWidth=wide\r\nHeight=32");
    EXPECT_THROW(loaded.LoadFromFile(File("bad.txt")), EConvertError);
    EXPECT_THROW(loaded.LoadFromFile(File("missing.txt")), EAssertionFailed);
}

TEST_F(TextureImages, PictureFileIndirection) {
    auto& file = ImageOfKind<TGLPicFileImage>();
    // The picture itself is not written until later in the test. Up to then just names are
    // handled, which shows that loading and saving the indirection never opens the picture.
    std::string path = File("wood.bmp");
    WriteStringToFile(File("short.txt"), path);  // a small text file names the picture
    file.LoadFromFile(File("short.txt"));
    EXPECT_EQ(file.PictureFileName(), path);
    // A text of 600 characters is too long to be taken for a file name, so the loaded file itself
    // counts as the picture.
    WriteStringToFile(File("long.txt"), std::string(600, 'x'));
    file.LoadFromFile(File("long.txt"));
    EXPECT_EQ(file.PictureFileName(), File("long.txt"));
    // The explicit length of 5 is needed, as a string built from the literal alone would end at
    // the zero byte. That byte marks the file as binary, so despite its small size it is taken as
    // the picture.
    WriteStringToFile(File("binary.txt"), std::string("ab\0cd", 5));
    file.LoadFromFile(File("binary.txt"));
    EXPECT_EQ(file.PictureFileName(), File("binary.txt"));
    file.SetPictureFileName(path);
    // Saving writes the bare path, the same form that loading a small text file accepts.
    file.SaveToFile(File("saved.txt"));
    EXPECT_EQ(ReadStringFromFile(File("saved.txt")), path);

    TBitmap picture;
    test::FillBitmap(picture, 8, 4, clRed);
    picture.SaveToFile(path);
    // Acquiring the bitmap is what reads the picture file, and the image's own width is known from
    // then on.
    TGLBitmap32* bitmap = file.AcquireBitmap32(GL_TEXTURE_2D);
    EXPECT_EQ(std::make_pair(bitmap->Width(), bitmap->Height()), std::make_pair(8, 4));
    EXPECT_EQ(file.Width(), 8);
    file.ReleaseBitmap32();

    ScriptedDialogs dialogs;
    // Picking the name already set is no change, so Edit returns false. The next pick, other.png,
    // does not exist, yet it is accepted because Edit does not open it.
    dialogs.Answer = path;
    EXPECT_FALSE(file.Edit());
    dialogs.Answer = File("other.png");
    EXPECT_TRUE(file.Edit());
    EXPECT_EQ(file.PictureFileName(), File("other.png"));
    EXPECT_EQ(file.Width(), 0);  // the new file is read at the next upload
}

TEST_F(TextureImages, PersistentPictureLoadsFromFiles) {
    auto& persistent = ImageOfKind<TGLPersistentImage>();
    TPngImage png;
    test::FillBitmap(png, 4, 2, clBlue);
    png.SaveToFile(File("blue.png"));
    int before = Notices();
    persistent.LoadFromFile(File("blue.png"));
    EXPECT_EQ(persistent.Width(), 4);
    EXPECT_GT(Notices(), before);
    // The test catches the exception by hand because it checks the message as well as the type.
    try {
        persistent.LoadFromFile(File("missing.png"));
        ADD_FAILURE() << "no error";
    } catch (const ETexture& e) {
        EXPECT_EQ(e.Message(), "Could not open file: " + File("missing.png"));
    }
    // A failed load also drops the picture that was there before: blue.png is gone, not kept.
    EXPECT_EQ(persistent.Picture()->Graphic(), nullptr);

    ScriptedDialogs dialogs;
    // Answer is still empty here, so this is a cancelled dialog, and for this kind of image that
    // returns false.
    EXPECT_FALSE(persistent.Edit());
    dialogs.Answer = File("blue.png");
    EXPECT_TRUE(persistent.Edit());
    EXPECT_EQ(persistent.Height(), 2);
    persistent.SaveToFile(File("copy.bmp"));
    TPicture copy;
    copy.LoadFromFile(File("copy.bmp"));
    // Pixel (3, 1) is the last one of the 4 x 2 picture, so a copy cut short in either direction
    // would show.
    EXPECT_EQ(copy.Bitmap().Pixel(3, 1), clBlue);

    std::string asked;
    FTexture.OnTextureNeeded = TTextureNeededEvent();
    // The handler receives the name by reference and notes it before replacing it, so the test
    // sees both the name asked for and the effect of the new one.
    struct Renamer : TObject {
        std::string* Asked;
        std::string Folder;
        void Rename(TObject*, std::string& name) {
            *Asked = name;
            name = Folder + "/blue.png";
        }
    } renamer;
    renamer.Asked = &asked;
    // File("") gives the folder with a trailing separator. The handler adds another slash, which
    // POSIX paths accept.
    renamer.Folder = File("");
    FTexture.OnTextureNeeded = TTextureNeededEvent(&renamer, &Renamer::Rename);
    // The width of 4 shows that the name set by the handler was opened, not the one passed in.
    persistent.LoadFromFile("somewhere.png");
    EXPECT_EQ(asked, "somewhere.png");
    EXPECT_EQ(persistent.Width(), 4);
}

TEST_F(TextureImages, CubeMapFacesAndMessages) {
    auto& cube = ImageOfKind<TGLCubeMapImage>();
    TBitmap face;
    face.Define(pf24bit, 4, 2);
    face.SetPixel(0, 0, clRed);  // top left
    cube.FacePicture(cmtNY)->Assign(&face);
    EXPECT_EQ(cube.Width(), 0);  // the size is the +X face's
    TGLBitmap32* bitmap = cube.AcquireBitmap32(GL_TEXTURE_CUBE_MAP_NEGATIVE_Y_ARB);
    EXPECT_EQ(bitmap->Height(), 2);
    // The data starts with the red top left pixel, so a cube face keeps its top row first.
    EXPECT_EQ(std::vector<uint8_t>(bitmap->Data(), bitmap->Data() + 4),
              (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_TRUE(cube.AcquireBitmap32(GL_TEXTURE_2D)->IsEmpty());  // any other target: +X
    // Valid faces are 0 to 5, and an index past them raises an error instead of reading beyond the
    // six pictures.
    EXPECT_THROW(cube.FacePicture(6), EAssertionFailed);
    ScriptedDialogs dialogs;
    EXPECT_FALSE(cube.Edit());
    cube.SaveToFile(File("cube"));
    cube.LoadFromFile(File("cube"));
    // Edit, SaveToFile and LoadFromFile show one message each and do not throw. Loading does not
    // even complain that the file is absent.
    EXPECT_EQ(dialogs.Shown, std::vector<std::string>(3, "Not supported... yet"));
    EXPECT_FALSE(fs::exists(File("cube")));
}

}  // namespace
}  // namespace kavori
