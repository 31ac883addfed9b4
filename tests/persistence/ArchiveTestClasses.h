// Small persistent classes for the archive tests and the archive fuzzer: an integer, a string
// and a float, a signed file format, and a counter of destructions.
#pragma once

#include <string>

#include "persistence/PersistentClasses.h"

namespace kavori::test {

inline int gArchivedDestroyed = 0;

class TArchivedA : public TPersistentObject {
    KAVORI_CLASS(TArchivedA, TPersistentObject)
public:
    ~TArchivedA() override { ++gArchivedDestroyed; }
    int32_t Value = 0;
    void WriteArchive(TVirtualWriter& writer) const override {
        TPersistentObject::WriteArchive(writer);
        writer.WriteInteger(Value);
    }
    void ReadArchive(TVirtualReader& reader) override {
        TPersistentObject::ReadArchive(reader);
        Value = reader.ReadInteger();
    }
};

class TArchivedB : public TPersistentObject {
    KAVORI_CLASS(TArchivedB, TPersistentObject)
public:
    std::string Text;
    double Number = 0;
    void WriteArchive(TVirtualWriter& writer) const override {
        writer.WriteString(Text);
        writer.WriteFloat(Number);
    }
    void ReadArchive(TVirtualReader& reader) override {
        Text = reader.ReadString();
        Number = reader.ReadFloat();
    }
};

// A file format of its own: "KAV1" in front of the archive.
class TSignedArchive : public TArchivedA {
    KAVORI_CLASS(TSignedArchive, TArchivedA)
public:
    std::string ArchiveSignature() const override { return "KAV1"; }
};

inline void RegisterArchiveTestClasses() {
    RegisterClasses(
        {TArchivedA::StaticClass(), TArchivedB::StaticClass(), TSignedArchive::StaticClass()});
}

}  // namespace kavori::test
