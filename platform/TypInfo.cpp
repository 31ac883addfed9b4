/*
 * Finds classes, properties, methods and fields at run time, and reads or writes a published
 * property of an object given only its name. Metaclasses are linked by parent pointers:
 * inheritance tests and the method and field searches climb that chain, while properties come from
 * a flat table that each class builds once. Access by name goes from the object's class to the
 * property's description, checks its kind, then calls the accessor stored there. Enumeration and
 * set text is turned into an ordinal or a bit mask and then uses the same ordinal accessors.
 */
#include "platform/TypInfo.h"

#include <cctype>

#include "platform/Collections.h"

namespace kavori {

TMetaClass::TMetaClass(std::string_view name, TClass parent, TFactory factory, bool isComponent)
    : FName(name), FParent(parent), FFactory(factory), FIsComponent(isComponent) {}

// A class inherits from itself here. Classes are compared by address, so this relies on each class
// having a single metaclass; a null argument gives false.
bool TMetaClass::InheritsFrom(TClass other) const {
    for (TClass c = this; c != nullptr; c = c->FParent)
        if (c == other) return true;
    return false;
}

TObject* TMetaClass::Create(TComponent* owner) const {
    if (FFactory == nullptr) throw EConvertError("Cannot create an instance of " + FName);
    return FFactory(owner);
}

// The deque keeps its elements in place as it grows, so the returned reference, and the pointers
// held in property tables, survive later additions.
TPropInfo& TMetaClass::AddProperty(TPropInfo info) {
    FOwnProperties.push_back(std::move(info));
    return FOwnProperties.back();
}

const std::vector<const TPropInfo*>& TMetaClass::Properties() const {
    // The table is built on the first call and never extended, so properties have to be added
    // before it. Asking the parent first builds the parent's table in turn, up to the root.
    if (!FAllPropertiesBuilt) {
        if (FParent != nullptr) FAllProperties = FParent->Properties();
        for (const TPropInfo& info : FOwnProperties) FAllProperties.push_back(&info);
        FAllPropertiesBuilt = true;
    }
    return FAllProperties;
}

// Ancestors come first in the table, so a name published at two levels yields the ancestor's
// entry, whereas FindMethod and FindField start from the class itself.
const TPropInfo* TMetaClass::FindProperty(std::string_view name) const {
    for (const TPropInfo* info : Properties())
        if (SameText(info->Name, name)) return info;
    return nullptr;
}

const TMethodEntry* TMetaClass::FindMethod(std::string_view name) const {
    for (TClass c = this; c != nullptr; c = c->FParent)
        for (const TMethodEntry& m : c->FMethods)
            if (SameText(m.Name, name)) return &m;
    return nullptr;
}

const TMethodEntry* TMetaClass::FindMethod(const TMethod::TCode& code,
                                           const std::type_info& type) const {
    // Code pointers are stored with their signature erased, so the event type is compared as well
    // to match only a method of the right signature.
    for (TClass c = this; c != nullptr; c = c->FParent)
        for (const TMethodEntry& m : c->FMethods)
            if (m.Code == code && *m.EventType == type) return &m;
    return nullptr;
}

const TFieldEntry* TMetaClass::FindField(std::string_view name) const {
    for (TClass c = this; c != nullptr; c = c->FParent)
        for (const TFieldEntry& f : c->FFields)
            if (SameText(f.Name, name)) return &f;
    return nullptr;
}

TClass TObject::StaticClass() {
    // The null parent ends every walk up the chain, and the null factory makes Create raise for
    // the root class.
    static const TMetaClass meta("TObject", nullptr, nullptr, false);
    return &meta;
}

void RaiseInvalidCast() { throw EInvalidCast("Invalid class typecast"); }

namespace typinfo_detail {

// Called by CheckedOrdinal before a value is narrowed: 256 for an 8-bit unsigned property raises
// here instead of arriving as 0.
void RaiseOutOfRange(std::string_view property, int64_t value) {
    throw EPropertyError(Format("Value %d out of range for property %s", value, property));
}

}  // namespace typinfo_detail

namespace {

// Only A to Z change, whatever the locale; bytes of multi-byte characters pass through untouched.
constexpr char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

std::string LowerCase(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) c = FoldAscii(c);
    return folded;
}

bool IsValidIdent(std::string_view name) {
    // The cast matters because std::isalpha is undefined for negative values, which a plain char
    // above 127 may have.
    auto alpha = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; };
    if (name.empty() || !alpha(name[0])) return false;
    for (char c : name)
        if (!alpha(c) && !std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

const TPropInfo* GetPropInfo(const TObject* object, std::string_view name) {
    return object->ClassType()->FindProperty(name);
}

const TPropInfo& GetPropInfoChecked(const TObject* object, std::string_view name) {
    const TPropInfo* info = GetPropInfo(object, name);
    if (info == nullptr) throw EPropertyError(Format("Property %s does not exist", name));
    return *info;
}

namespace {

// The common gate of the accessors by name. The kind check ensures that the caller goes on to use
// the accessor pair that belongs to that kind.
const TPropInfo& PropOfKind(const TObject* object, std::string_view name,
                            std::initializer_list<TTypeKind> kinds) {
    const TPropInfo& info = GetPropInfoChecked(object, name);
    for (TTypeKind k : kinds)
        if (info.Kind == k) return info;
    throw EPropertyError(Format("Property %s is not of the kind asked for", name));
}

// An empty std::function marks a property without a setter, such as a sub-object published with a
// getter alone; calling it would throw std::bad_function_call instead of naming the property.
template <class F>
void SetOrRaise(const F& setter, std::string_view name) {
    if (!setter) throw EPropertyError(Format("Property %s is read-only", name));
}

constexpr auto kOrdinalKinds = {tkInteger, tkBoolean, tkEnumeration, tkSet};

}  // namespace

int64_t GetOrdProp(const TObject* object, std::string_view name) {
    return PropOfKind(object, name, kOrdinalKinds).GetOrd(object);
}

void SetOrdProp(TObject* object, std::string_view name, int64_t value) {
    const TPropInfo& info = PropOfKind(object, name, kOrdinalKinds);
    SetOrRaise(info.SetOrd, name);
    info.SetOrd(object, value);
}

double GetFloatProp(const TObject* object, std::string_view name) {
    return PropOfKind(object, name, {tkFloat}).GetFloat(object);
}

void SetFloatProp(TObject* object, std::string_view name, double value) {
    const TPropInfo& info = PropOfKind(object, name, {tkFloat});
    SetOrRaise(info.SetFloat, name);
    info.SetFloat(object, value);
}

std::string GetStrProp(const TObject* object, std::string_view name) {
    return PropOfKind(object, name, {tkString}).GetStr(object);
}

void SetStrProp(TObject* object, std::string_view name, const std::string& value) {
    const TPropInfo& info = PropOfKind(object, name, {tkString});
    SetOrRaise(info.SetStr, name);
    info.SetStr(object, value);
}

TObject* GetObjectProp(const TObject* object, std::string_view name) {
    return PropOfKind(object, name, {tkClass, tkComponent}).GetObject(object);
}

// Setters made by TPublisher convert the value with As, so an object of an unrelated class raises
// EInvalidCast, while null is passed on.
void SetObjectProp(TObject* object, std::string_view name, TObject* value) {
    const TPropInfo& info = PropOfKind(object, name, {tkClass, tkComponent});
    SetOrRaise(info.SetObject, name);
    info.SetObject(object, value);
}

TMethod GetMethodProp(const TObject* object, std::string_view name) {
    return PropOfKind(object, name, {tkMethod}).GetMethod(object);
}

// TMethod carries no signature, so the caller must supply a method that matches the property's
// EventType. For events published through TPublisher, a null Data clears the event.
void SetMethodProp(TObject* object, std::string_view name, const TMethod& value) {
    PropOfKind(object, name, {tkMethod}).SetMethod(object, value);
}

// The position in the list is the ordinal, so names must be listed in ordinal order from 0.
int GetEnumValue(TEnumNames names, std::string_view name) {
    for (size_t i = 0; i < names.size(); ++i)
        if (SameText(names[i], name)) return int(i);
    return -1;
}

std::string GetEnumName(TEnumNames names, int64_t value) {
    // A value without a name is returned as its decimal number: with three names, 3 gives "3".
    if (value < 0 || uint64_t(value) >= names.size()) return std::to_string(value);
    return std::string(names[size_t(value)]);
}

std::string GetEnumProp(const TObject* object, std::string_view name) {
    const TPropInfo& info = PropOfKind(object, name, {tkEnumeration, tkBoolean, tkSet});
    int64_t value = info.GetOrd(object);
    if (info.Kind == tkBoolean) return value ? "True" : "False";
    if (info.Kind == tkEnumeration) return GetEnumName(info.Names, value);
    std::string text = "[";
    // Bit i stands for the i-th name: with names a, b, c, the value 5 gives "[a,c]". The limit of
    // 64 keeps the shift within the width of the value.
    for (size_t i = 0; i < info.Names.size() && i < 64; ++i)
        if ((uint64_t(value) >> i) & 1u) {
            if (text.size() > 1) text += ',';
            text += info.Names[i];
        }
    return text + "]";
}

namespace {

[[noreturn]] void RaiseInvalidValue(std::string_view property, std::string_view value) {
    throw EPropertyError(Format("Invalid value %s for property %s", value, property));
}

int64_t ParseSetText(const TPropInfo& info, std::string_view text) {
    // The length test keeps a lone "[" from reaching the subtraction of 2 below, which would wrap
    // around.
    if (text.size() < 2 || text.front() != '[' || text.back() != ']')
        RaiseInvalidValue(info.Name, text);
    uint64_t bits = 0;
    std::string_view rest = text.substr(1, text.size() - 2);
    while (!rest.empty()) {
        size_t comma = rest.find(',');
        std::string_view item = rest.substr(0, comma);
        while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
        int member = GetEnumValue(info.Names, item);
        // Members from 64 on have no bit in the mask, and shifting by that much would be
        // undefined.
        if (member < 0 || member >= 64) RaiseInvalidValue(info.Name, text);
        bits |= uint64_t(1) << member;
        // After the last item comma is npos, and npos + 1 wraps to 0, so without this test the
        // same item would be parsed forever.
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    return int64_t(bits);
}

}  // namespace

void SetEnumProp(TObject* object, std::string_view name, std::string_view value) {
    const TPropInfo& info = PropOfKind(object, name, {tkEnumeration, tkBoolean, tkSet});
    SetOrRaise(info.SetOrd, name);
    int64_t ordinal;
    if (info.Kind == tkSet) {
        ordinal = ParseSetText(info, value);
    } else {
        // Boolean properties are published without names, so the texts are supplied here, in the
        // order that makes False 0 and True 1.
        static constexpr std::string_view kBooleanNames[] = {"False", "True"};
        ordinal =
            GetEnumValue(info.Kind == tkBoolean ? TEnumNames(kBooleanNames) : info.Names, value);
        if (ordinal < 0) RaiseInvalidValue(name, value);
    }
    // Reached only once the whole text has been converted, so an invalid name leaves the property
    // as it was.
    info.SetOrd(object, ordinal);
}

bool IsDefaultPropValue(const TObject* object, const TPropInfo& info) {
    switch (info.Kind) {
        case tkInteger:
        case tkBoolean:
        case tkEnumeration:
        case tkSet:
            // Without a declared default an ordinal never counts as default, so even 0 is written.
            return info.HasDefault && info.GetOrd(object) == info.OrdDefault;
        case tkFloat:
            // The comparison is exact, and a NaN equals nothing, so it is always treated as
            // differing from the default.
            return info.GetFloat(object) == (info.HasDefault ? info.FloatDefault : 0.0);
        case tkString:
            return info.GetStr(object).empty();
        case tkComponent:
            return info.GetObject(object) == nullptr;
        case tkMethod:
            return info.GetMethod(object).Data == nullptr;
        case tkClass: {
            // An empty collection is a collection's state after construction.
            const TObject* sub = info.GetObject(object);
            auto* collection = dynamic_cast<const TCollection*>(sub);
            // A sub-object that is not a collection is never at its default, even if all its own
            // properties are.
            return sub == nullptr || (collection != nullptr && collection->Count() == 0);
        }
    }
    return false;
}

bool IsStoredProp(const TObject* object, const TPropInfo& info) {
    // The predicate has the last word: when it returns false, AlwaysStored does not bring the
    // property back.
    if (info.Stored && !info.Stored(object)) return false;
    return info.AlwaysStored || !IsDefaultPropValue(object, info);
}

}  // namespace kavori
