/*
 * Runs the formconv command-line tool as a separate process on files in a test folder and checks
 * its exit code, its output and the files it leaves. Expected binary forms come from
 * ObjectTextToBinary, called in the test itself, so the tool is compared with the library and not
 * with stored bytes. File() supplies names for command lines, Path() the same names as the
 * messages print them. Exit codes are part of the contract: 0 for success, 1 for a file that
 * fails, 2 for wrong usage.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/TextForm.h"
#include "tests/tools/ToolRunner.h"

namespace kavori {
namespace {

using test::TRun;

namespace fs = std::filesystem;

// The form tool: converting and checking need no X display.
class Formconv : public test::ToolTest {
protected:
    Formconv() : ToolTest("formconv") {}
};

// The round trip compares text exactly, so the spacing and line breaks here must be those that
// totext writes, including the break after the opening brace.
const char* const kForm =
    "object Form1: TForm1\n"
    "  Caption = 'Form1'\n"
    "  Position.Coordinates = {\n"
    "    0000803F0000803F0000803F0000803F}\n"
    "end\n";

TEST_F(Formconv, ConvertsBothWays) {
    Write("form.txt", kForm);
    // ASSERT, because the later steps read the file this one writes.
    ASSERT_EQ(Run("tobinary " + File("form.txt") + " " + File("form.bin")).ExitCode, 0);
    EXPECT_EQ(Read("form.bin"), ObjectTextToBinary(kForm));
    ASSERT_EQ(Run("totext " + File("form.bin") + " " + File("back.txt")).ExitCode, 0);
    EXPECT_EQ(Read("back.txt"), kForm);
}

// The program's own description (its form class is not in the tool) loads in both forms.
TEST_F(Formconv, ChecksTheProgramsDescriptionInBothForms) {
    const std::string description = std::string(KAVORI_SOURCE_DIR) + "/app/Unit1.txt";
    // The quotes keep a source path with spaces as one shell argument.
    ASSERT_EQ(Run("tobinary '" + description + "' " + File("Unit1.dfm")).ExitCode, 0);
    TRun run = Run("check '" + description + "' " + File("Unit1.dfm"));
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Out, description + ": OK\n" + Path("Unit1.dfm") + ": OK\n");
    EXPECT_EQ(run.Err, "");
}

// What loading would report, on standard error, with the line of a text form and the offset
// of a binary one.
TEST_F(Formconv, CheckReportsWhatLoadingReports) {
    const std::string unknownClass =
        "object Form1: TForm1\n  object Kavori1: TKavori\n    object Gadget1: TGadget\n    end\n  "
        "end\nend\n";
    const std::string misspelt = "object Form1: TForm1\n  Caption = 'x'\n  Captoin = 'x'\nend\n";
    const std::string wrongKind =
        "object Form1: TForm1\n  object Viewer: TKavoriViewer\n    Width = 'wide'\n  end\nend\n";
    const std::string unbound =
        "object Form1: TForm1\n  object Cube1: TCube\n    Parent = Nowhere\n  end\nend\n";
    fs::create_directories(FDir / "folder");
    struct TCase {
        std::string Name, Content, Message;
    };
    // Binary offsets point at the item that failed. In misspelt.bin the signature takes 4 bytes,
    // the class name 7, the object name 6, and Caption with its value 8 + 3, so Captoin starts at
    // 28. Cut to 30 bytes, the stream still holds that name's length byte, and reading its
    // characters fails at 29.
    const TCase cases[] = {
        {"class.txt", unknownClass, "Class TGadget not found (line 3)"},
        {"class.bin", ObjectTextToBinary(unknownClass),
         "Class TGadget not found (stream offset 35)"},
        {"misspelt.txt", misspelt,
         "Error reading Form1.Captoin: Property Captoin does not exist (line 3)"},
        {"misspelt.bin", ObjectTextToBinary(misspelt),
         "Error reading Form1.Captoin: Property Captoin does not exist (stream offset 28)"},
        {"kind.txt", wrongKind,
         "Error reading Viewer.Width: Invalid property value: integer expected, found string (line "
         "3)"},
        {"unbound.txt", unbound,
         "Error reading Cube1.Parent: Property Parent does not exist (line 3)"},
        {"syntax.txt", "object Form1: TForm1\n  Caption = 'open\nend\n",
         "Unterminated string on line 2"},
        {"short.bin", ObjectTextToBinary(misspelt).substr(0, 30),
         "Unexpected end of stream (stream offset 29)"},
        {"missing.txt", "",
         "Cannot open file \"" + Path("missing.txt") + "\". No such file or directory"},
        {"folder", "", "Cannot open file \"" + Path("folder") + "\". Is a directory"},
    };
    for (const TCase& c : cases) {
        // Empty content means no file is written: missing.txt must stay absent, and folder already
        // exists as a directory.
        if (!c.Content.empty()) Write(c.Name, c.Content);
        TRun run = Run("check " + File(c.Name));
        EXPECT_EQ(run.ExitCode, 1) << c.Name;
        EXPECT_EQ(run.Out, "") << c.Name;
        EXPECT_EQ(run.Err, "formconv: " + Path(c.Name) + ": " + c.Message + "\n");
    }
    Write("good.txt", "object Form1: TForm1\n  Caption = 'x'\nend\n");
    // The failing file comes first, to show that checking goes on to the next one while the exit
    // code stays 1.
    TRun mixed = Run("check " + File("misspelt.txt") + " " + File("good.txt"));
    EXPECT_EQ(mixed.ExitCode, 1);
    EXPECT_EQ(mixed.Out, Path("good.txt") + ": OK\n");
}

// Each message names the file at fault: the input that cannot be read or converted, or the
// output that cannot be written; a conversion that fails writes no output.
TEST_F(Formconv, ConversionFailuresNameTheFileAtFaultAndTheCommandThatFits) {
    Write("form.txt", kForm);
    Write("form.bin", ObjectTextToBinary(kForm));
    // Byte 17 holds the length of the name Caption; its 7 characters start at 18, where only 2
    // bytes are left.
    Write("bad.bin", ObjectTextToBinary(kForm).substr(0, 20));
    struct TCase {
        std::string Arguments, File, Message;
    };
    const TCase cases[] = {
        {"totext " + File("form.txt") + " " + File("out"), Path("form.txt"),
         "not a binary component stream; for a text form use \"formconv tobinary\""},
        {"tobinary " + File("form.bin") + " " + File("out"), Path("form.bin"),
         "a binary component stream, not a text form; use \"formconv totext\""},
        {"totext " + File("bad.bin") + " " + File("out"), Path("bad.bin"),
         "Unexpected end of stream (stream offset 18)"},
        {"tobinary " + File("form.txt") + " " + File("no/out"), Path("no/out"),
         "Cannot create file \"" + Path("no/out") + "\". No such file or directory"},
    };
    for (const TCase& c : cases) {
        TRun run = Run(c.Arguments);
        EXPECT_EQ(run.ExitCode, 1) << c.Arguments;
        EXPECT_EQ(run.Err, "formconv: " + c.File + ": " + c.Message + "\n");
        EXPECT_FALSE(fs::exists(FDir / "out")) << c.Arguments;
    }
    // A write that fails half way (the file size limit) leaves no output behind.
    Write("long.txt", "object A: TA\n  Caption = '" + std::string(4000, 'x') + "'\nend\n");
    // Ignoring XFSZ makes the write past the limit return an error; otherwise the signal would
    // kill the tool before it could report or clean up. The 4000-character caption ensures that
    // the output exceeds the one block allowed.
    TRun limited =
        Run("tobinary " + File("long.txt") + " " + File("out"), "trap '' XFSZ; ulimit -f 1; ");
    EXPECT_EQ(limited.ExitCode, 1);
    EXPECT_EQ(limited.Err, "formconv: " + Path("out") + ": Stream write error\n");
    EXPECT_FALSE(fs::exists(FDir / "out"));
    // An unknown command, a missing output name and no arguments at all.
    EXPECT_EQ(Run("frobnicate x y").ExitCode, 2);
    EXPECT_EQ(Run("totext x").ExitCode, 2);
    EXPECT_EQ(Run("").ExitCode, 2);
}

}  // namespace
}  // namespace kavori
