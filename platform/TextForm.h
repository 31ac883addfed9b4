// The readable form of a component stream:
//
//   object Form1: TForm1
//     Caption = 'Form1'
//     Position.Coordinates = {
//       0000803F0000803F0000803F0000803F}
//     Items = <
//       item
//         Name = 'First'
//       end>
//     object Cube1: TCube
//     end
//   end
//
// Values: integers (decimal, or hexadecimal after '$'), floats (with '.' or an exponent; the
// suffix 's' marks a single; +INF, -INF and +NAN), strings in single quotes with '' for a quote
// and #nnn for any character by its code, identifiers (True, False, nil among them), sets
// [a, b], lists ( ... ), binary values { hex }, collections < item ... end >.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Export.h"
#include "platform/Streams.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

class TComponent;

// Converts the component stream at the input's position into text, and text into a component
// stream. Bad input raises EReadError (with the stream offset, or the line of the text); the
// output then holds what was converted before the error. Neither keeps more than one copy of
// the input's values: a long string costs its length once in the reader (binary to text) and
// nothing beyond the text when it is one quoted run (text to binary).
void ObjectBinaryToText(TStream& input, TStream& output);
void ObjectTextToBinary(TStream& input, TStream& output);

std::string ObjectBinaryToText(std::string_view binary);
std::string ObjectTextToBinary(std::string_view text);

// The line of the text whose object, property or value gave the byte at offset of the stream
// that ObjectTextToBinary makes of the text: reader messages about that stream name it.
int TextLineOfStreamOffset(std::string_view text, int64_t offset);

// Reads a component tree from its text form into root (or a new component when root is null);
// errors name the line of the text instead of the stream offset ("(line 3)").
TComponent* ReadComponentFromText(std::string_view text, TComponent* root);
// The text form of a component tree.
std::string ComponentToText(TComponent* root);

}  // namespace kavori
KAVORI_EXPORT_END
