// Run-time type information: the root class TObject, metaclasses (name, parent, factory,
// published properties, published methods and published component fields), checked casts,
// method closures for events and the generic property access used by the component stream;
// sets and enumerations with their names come from Sets.h and Enums.h.
#pragma once

#include <bit>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/Enums.h"
#include "platform/Export.h"
#include "platform/Sets.h"
#include "platform/SysUtils.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

class TObject;
class TComponent;
class TMetaClass;
using TClass = const TMetaClass*;

// ---- method closures -------------------------------------------------------------------------

// A member function of some TObject descendant bound to an instance, with its signature erased.
// Events store it; the signature type keeps handlers of one kind apart from another.
struct TMethod {
    using TCode = void (TObject::*)();
    TObject* Data = nullptr;
    TCode Code = nullptr;
    bool operator==(const TMethod&) const = default;
};

// An event value: an object plus one of its member functions with the signature void(Args...).
// Empty by default; calling an empty event does nothing.
template <class... Args>
class TEvent {
public:
    using TCode = void (TObject::*)(Args...);
    TEvent() = default;
    template <class C>
    TEvent(C* object, void (C::*code)(Args...))
        : FData(object), FCode(object ? static_cast<TCode>(code) : nullptr) {}

    explicit operator bool() const { return FData != nullptr && FCode != nullptr; }
    void operator()(Args... args) const {
        if (*this) (FData->*FCode)(std::forward<Args>(args)...);
    }
    bool operator==(const TEvent&) const = default;

    TMethod AsMethod() const { return {FData, std::bit_cast<TMethod::TCode>(FCode)}; }
    static TEvent FromMethod(const TMethod& m) {
        TEvent e;
        e.FData = m.Data;
        e.FCode = m.Data ? std::bit_cast<TCode>(m.Code) : nullptr;
        return e;
    }

private:
    TObject* FData = nullptr;
    TCode FCode = nullptr;
};

using TNotifyEvent = TEvent<TObject*>;

// ---- published properties ----------------------------------------------------------------------

enum TTypeKind : uint8_t {
    tkInteger,
    tkFloat,
    tkBoolean,
    tkEnumeration,
    tkSet,
    tkString,
    tkClass,      // a persistent sub-object owned by the instance (collections included)
    tkComponent,  // a reference to a component, resolved by name after loading
    tkMethod      // an event
};

enum TFloatType : uint8_t { ftSingle, ftDouble };

// Names for some values of an integer property (colours, character sets): streams write a
// value that has a name as that identifier and read either form.
struct TIntIdentMap {
    std::optional<std::string> (*ToIdent)(int64_t value);
    std::optional<int64_t> (*FromIdent)(std::string_view ident);
};

// One published property. The accessors take the instance as a TObject of the declaring class.
struct TPropInfo {
    std::string Name;
    TTypeKind Kind = tkInteger;
    TFloatType FloatType = ftDouble;
    TEnumNames Names;                           // tkEnumeration and tkSet
    const TIntIdentMap* IdentMap = nullptr;     // tkInteger: optional names of values
    TClass (*PropClassOf)() = nullptr;          // tkClass and tkComponent
    const std::type_info* EventType = nullptr;  // tkMethod: the TEvent<...> type
    bool HasDefault = false;
    int64_t OrdDefault = 0;
    double FloatDefault = 0;
    std::function<bool(const TObject*)> Stored;  // empty: stored
    // Written whatever the value, when Stored allows: for a value without a default, such as a
    // radius that a new object starts at 0.5, whose 0 would otherwise not be written and read
    // back as 0.5.
    bool AlwaysStored = false;

    std::function<int64_t(const TObject*)> GetOrd;  // integer, boolean, enumeration, set bits
    std::function<void(TObject*, int64_t)> SetOrd;
    std::function<double(const TObject*)> GetFloat;
    std::function<void(TObject*, double)> SetFloat;
    std::function<std::string(const TObject*)> GetStr;
    std::function<void(TObject*, const std::string&)> SetStr;
    std::function<TObject*(const TObject*)> GetObject;  // sub-object or referenced component
    std::function<void(TObject*, TObject*)> SetObject;  // may be empty for sub-objects
    std::function<TMethod(const TObject*)> GetMethod;
    std::function<void(TObject*, const TMethod&)> SetMethod;

    // The class of a sub-object or referenced component (looked up late, so that classes may
    // refer to each other).
    TClass PropClass() const { return PropClassOf ? PropClassOf() : nullptr; }
};

// A published method: an event handler that streams name by name.
struct TMethodEntry {
    std::string Name;
    const std::type_info* EventType;
    TMethod::TCode Code;
};

// A published component field: set when a component of that name joins the instance.
struct TFieldEntry {
    std::string Name;
    TClass (*FieldClassOf)();
    std::function<TComponent*(const TObject*)> Get;
    std::function<void(TObject*, TComponent*)> Set;
};

// ---- metaclasses ---------------------------------------------------------------------------

class TMetaClass {
public:
    using TFactory = TObject* (*)(TComponent* owner);

    TMetaClass(std::string_view name, TClass parent, TFactory factory, bool isComponent);
    TMetaClass(const TMetaClass&) = delete;
    TMetaClass& operator=(const TMetaClass&) = delete;

    const std::string& ClassName() const { return FName; }
    TClass ClassParent() const { return FParent; }
    bool InheritsFrom(TClass other) const;
    bool IsComponentClass() const { return FIsComponent; }
    bool CanCreate() const { return FFactory != nullptr; }
    // Constructs an instance: components with the owner given, other classes without arguments.
    // A class without a usable constructor raises EConvertError "Cannot create an instance of X".
    TObject* Create(TComponent* owner = nullptr) const;

    // The published properties: the parent's first, then this class's in declaration order.
    const std::vector<const TPropInfo*>& Properties() const;
    const TPropInfo* FindProperty(std::string_view name) const;
    const TMethodEntry* FindMethod(std::string_view name) const;
    const TMethodEntry* FindMethod(const TMethod::TCode& code, const std::type_info& type) const;
    const TFieldEntry* FindField(std::string_view name) const;

    // Registration, used by TPublisher while the metaclass is built.
    TPropInfo& AddProperty(TPropInfo info);
    void AddMethod(TMethodEntry entry) { FMethods.push_back(std::move(entry)); }
    void AddField(TFieldEntry entry) { FFields.push_back(std::move(entry)); }

private:
    std::string FName;
    TClass FParent;
    TFactory FFactory;
    bool FIsComponent;
    std::deque<TPropInfo> FOwnProperties;  // stable addresses
    mutable std::vector<const TPropInfo*> FAllProperties;
    mutable bool FAllPropertiesBuilt = false;
    std::vector<TMethodEntry> FMethods;
    std::vector<TFieldEntry> FFields;
};

// The root of every class with run-time type information.
class TObject {
public:
    virtual ~TObject() = default;
    static TClass StaticClass();
    virtual TClass ClassType() const { return StaticClass(); }
    const std::string& ClassName() const { return ClassType()->ClassName(); }
    bool InheritsFrom(TClass cls) const { return ClassType()->InheritsFrom(cls); }
};

// Checked conversions. As raises EInvalidCast "Invalid class typecast" for an object of another
// class; a null object converts to null.
[[noreturn]] void RaiseInvalidCast();

template <class T>
bool Is(const TObject* object) {
    return object != nullptr && object->InheritsFrom(T::StaticClass());
}

template <class T>
T* As(TObject* object) {
    if (object == nullptr) return nullptr;
    if (!object->InheritsFrom(T::StaticClass())) RaiseInvalidCast();
    return static_cast<T*>(object);
}

template <class T>
const T* As(const TObject* object) {
    return As<T>(const_cast<TObject*>(object));
}

// ---- declaring classes -------------------------------------------------------------------------

template <class T>
class TPublisher;

namespace typinfo_detail {

template <class T>
TObject* Construct(TComponent* owner) {
    if constexpr (std::is_abstract_v<T>) {
        (void)owner;
        return nullptr;
    } else if constexpr (std::is_constructible_v<T, TComponent*>) {
        return new T(owner);
    } else if constexpr (std::is_default_constructible_v<T>) {
        (void)owner;
        return new T();
    } else {
        (void)owner;
        return nullptr;
    }
}

template <class T>
constexpr bool HasOwnPublish = requires {
    static_cast<void (*)(TPublisher<T>&)>(&T::Publish);
};

template <class T>
TMetaClass* BuildMetaClass(std::string_view name, TClass parent) {
    TObject* (*factory)(TComponent*) = nullptr;
    if constexpr (!std::is_abstract_v<T> &&
                  (std::is_constructible_v<T, TComponent*> || std::is_default_constructible_v<T>))
        factory = &Construct<T>;
    auto* meta = new TMetaClass(name, parent, factory, std::is_base_of_v<TComponent, T>);
    if constexpr (HasOwnPublish<T>) {
        TPublisher<T> publisher(*meta);
        T::Publish(publisher);
    }
    meta->Properties();  // the full table is built here, once, so later reads never change it
    return meta;
}

}  // namespace typinfo_detail

// Declares the metaclass of a class inside its body. A class that publishes properties,
// methods or fields adds `static void Publish(TPublisher<TFoo>& p)`, which runs once, when the
// metaclass is first needed.
#define KAVORI_CLASS(Name, Parent)                                                        \
public:                                                                                   \
    using inherited = Parent;                                                             \
    static ::kavori::TClass StaticClass() {                                               \
        static const ::kavori::TMetaClass* meta =                                         \
            ::kavori::typinfo_detail::BuildMetaClass<Name>(#Name, Parent::StaticClass()); \
        return meta;                                                                      \
    }                                                                                     \
    ::kavori::TClass ClassType() const override { return StaticClass(); }                 \
                                                                                          \
private:

// ---- registration of published members ----------------------------------------------------------

namespace typinfo_detail {

template <class M>
struct SetterArg;
template <class C, class A>
struct SetterArg<void (C::*)(A)> {
    using type = std::remove_cvref_t<A>;
};

[[noreturn]] void RaiseOutOfRange(std::string_view property, int64_t value);

template <class V>
V CheckedOrdinal(std::string_view property, int64_t value) {
    using U = std::conditional_t<std::is_enum_v<V>, std::underlying_type<V>, std::type_identity<V>>;
    using I = typename U::type;
    if constexpr (std::is_same_v<I, bool>) {
        if (value != 0 && value != 1) RaiseOutOfRange(property, value);
    } else if (!std::in_range<I>(value)) {
        RaiseOutOfRange(property, value);
    }
    return static_cast<V>(static_cast<I>(value));
}

}  // namespace typinfo_detail

// Builds the published members of class T; handed to T::Publish. Each call adds one member, in
// declaration order. Getters are const member functions; setters take the value.
template <class T>
class TPublisher {
public:
    explicit TPublisher(TMetaClass& meta) : FMeta(meta) {}

    // Integers; a property without default is always written.
    template <class G, class S>
    TPropInfo& Integer(std::string_view name, G get, S set) {
        return AddOrdinal(name, tkInteger, {}, get, set);
    }
    template <class G, class S>
    TPropInfo& Integer(std::string_view name, G get, S set, int64_t def) {
        return WithDefault(Integer(name, get, set), def);
    }
    template <class G, class S>
    TPropInfo& Boolean(std::string_view name, G get, S set) {
        return AddOrdinal(name, tkBoolean, {}, get, set);
    }
    template <class G, class S>
    TPropInfo& Boolean(std::string_view name, G get, S set, bool def) {
        return WithDefault(Boolean(name, get, set), def ? 1 : 0);
    }
    template <class G, class S>
    TPropInfo& Enum(std::string_view name, G get, S set, TEnumNames names) {
        return AddOrdinal(name, tkEnumeration, names, get, set);
    }
    template <class G, class S, class E>
    TPropInfo& Enum(std::string_view name, G get, S set, TEnumNames names, E def) {
        return WithDefault(Enum(name, get, set, names), int64_t(def));
    }
    // Sets of an enumeration (TSet<E>); the default is the empty set unless given.
    template <class G, class S>
    TPropInfo& Set(std::string_view name, G get, S set, TEnumNames names, uint64_t defBits = 0) {
        using V = typename typinfo_detail::SetterArg<S>::type;
        TPropInfo& info = Add(name, tkSet);
        info.Names = names;
        info.GetOrd = [get](const TObject* o) { return int64_t((Self(o)->*get)().Bits()); };
        info.SetOrd = [set](TObject* o, int64_t v) {
            (Self(o)->*set)(V::FromBits(typename V::TBits(v)));
        };
        return WithDefault(info, int64_t(defBits));
    }
    // Floats: written unless equal to the default (0 when none is given).
    template <class G, class S>
    TPropInfo& Float(std::string_view name, G get, S set) {
        using V = typename typinfo_detail::SetterArg<S>::type;
        TPropInfo& info = Add(name, tkFloat);
        info.FloatType = std::is_same_v<V, float> ? ftSingle : ftDouble;
        info.GetFloat = [get](const TObject* o) { return double((Self(o)->*get)()); };
        info.SetFloat = [set](TObject* o, double v) { (Self(o)->*set)(V(v)); };
        return info;
    }
    template <class G, class S>
    TPropInfo& Float(std::string_view name, G get, S set, double def) {
        TPropInfo& info = Float(name, get, set);
        info.HasDefault = true;
        info.FloatDefault = def;
        return info;
    }
    // Strings: written unless empty.
    template <class G, class S>
    TPropInfo& String(std::string_view name, G get, S set) {
        TPropInfo& info = Add(name, tkString);
        info.GetStr = [get](const TObject* o) { return std::string((Self(o)->*get)()); };
        info.SetStr = [set](TObject* o, const std::string& v) { (Self(o)->*set)(v); };
        return info;
    }
    // A sub-object owned by the instance; its own properties stream as "Name.Sub". The setter,
    // when given, is the one TypInfo's SetObjectProp calls (usually an Assign).
    template <class G>
    TPropInfo& Object(std::string_view name, G get) {
        using R = std::remove_pointer_t<decltype((std::declval<const T*>()->*get)())>;
        TPropInfo& info = Add(name, tkClass);
        info.PropClassOf = &std::remove_cv_t<R>::StaticClass;
        info.GetObject = [get](const TObject* o) -> TObject* {
            return const_cast<std::remove_cv_t<R>*>((Self(o)->*get)());
        };
        return info;
    }
    template <class G, class S>
    TPropInfo& Object(std::string_view name, G get, S set) {
        using V = std::remove_pointer_t<typename typinfo_detail::SetterArg<S>::type>;
        TPropInfo& info = Object(name, get);
        info.SetObject = [set](TObject* o, TObject* v) { (Self(o)->*set)(As<V>(v)); };
        return info;
    }
    // A reference to another component, written by name.
    template <class G, class S>
    TPropInfo& Component(std::string_view name, G get, S set) {
        using V = std::remove_pointer_t<typename typinfo_detail::SetterArg<S>::type>;
        TPropInfo& info = Add(name, tkComponent);
        info.PropClassOf = &V::StaticClass;
        info.GetObject = [get](const TObject* o) -> TObject* { return (Self(o)->*get)(); };
        info.SetObject = [set](TObject* o, TObject* v) { (Self(o)->*set)(As<V>(v)); };
        return info;
    }
    // An event kept in a member of type TEvent<...>.
    template <class E>
    TPropInfo& Event(std::string_view name, E T::*field) {
        TPropInfo& info = Add(name, tkMethod);
        info.EventType = &typeid(E);
        info.GetMethod = [field](const TObject* o) { return (Self(o)->*field).AsMethod(); };
        info.SetMethod = [field](TObject* o, const TMethod& m) {
            static_cast<T*>(o)->*field = E::FromMethod(m);
        };
        return info;
    }
    // A published method, found by name when a stream names it as an event handler.
    template <class... Args>
    void Method(std::string_view name, void (T::*code)(Args...)) {
        auto erased = static_cast<typename TEvent<Args...>::TCode>(code);
        FMeta.AddMethod(
            {std::string(name), &typeid(TEvent<Args...>), std::bit_cast<TMethod::TCode>(erased)});
    }
    // A published component field, bound when a component of that name joins the instance.
    template <class C>
    void Field(std::string_view name, C* T::*field) {
        FMeta.AddField(
            {std::string(name), &C::StaticClass,
             [field](const TObject* o) -> TComponent* { return Self(o)->*field; },
             [field](TObject* o, TComponent* c) { Self(o)->*field = static_cast<C*>(c); }});
    }

private:
    static const T* Self(const TObject* o) { return static_cast<const T*>(o); }
    static T* Self(TObject* o) { return static_cast<T*>(o); }

    TPropInfo& Add(std::string_view name, TTypeKind kind);
    static TPropInfo& WithDefault(TPropInfo& info, int64_t def) {
        info.HasDefault = true;
        info.OrdDefault = def;
        return info;
    }
    template <class G, class S>
    TPropInfo& AddOrdinal(std::string_view name, TTypeKind kind, TEnumNames names, G get, S set) {
        using V = typename typinfo_detail::SetterArg<S>::type;
        TPropInfo& info = Add(name, kind);
        info.Names = names;
        info.GetOrd = [get](const TObject* o) { return int64_t((Self(o)->*get)()); };
        info.SetOrd = [set, n = std::string(name)](TObject* o, int64_t v) {
            (Self(o)->*set)(typinfo_detail::CheckedOrdinal<V>(n, v));
        };
        return info;
    }

    TMetaClass& FMeta;
};

template <class T>
TPropInfo& TPublisher<T>::Add(std::string_view name, TTypeKind kind) {
    TPropInfo info;
    info.Name = std::string(name);
    info.Kind = kind;
    return FMeta.AddProperty(std::move(info));
}

// ---- property access by name
// ---------------------------------------------------------------------

// The published property of the object's class with that name (case-insensitive), or null.
const TPropInfo* GetPropInfo(const TObject* object, std::string_view name);
// Like GetPropInfo, raising EPropertyError "Property X does not exist" when there is none.
const TPropInfo& GetPropInfoChecked(const TObject* object, std::string_view name);

int64_t GetOrdProp(const TObject* object, std::string_view name);
void SetOrdProp(TObject* object, std::string_view name, int64_t value);
double GetFloatProp(const TObject* object, std::string_view name);
void SetFloatProp(TObject* object, std::string_view name, double value);
std::string GetStrProp(const TObject* object, std::string_view name);
void SetStrProp(TObject* object, std::string_view name, const std::string& value);
TObject* GetObjectProp(const TObject* object, std::string_view name);
void SetObjectProp(TObject* object, std::string_view name, TObject* value);
TMethod GetMethodProp(const TObject* object, std::string_view name);
void SetMethodProp(TObject* object, std::string_view name, const TMethod& value);
// Enumerations by member name, sets as "[a,b]".
std::string GetEnumProp(const TObject* object, std::string_view name);
void SetEnumProp(TObject* object, std::string_view name, std::string_view value);

// Member names and values; a name that is not a member gives -1.
int GetEnumValue(TEnumNames names, std::string_view name);
std::string GetEnumName(TEnumNames names, int64_t value);

// True when the property holds its declared default (or the implicit one: 0 for floats, the
// empty string, an empty reference or event) and so is not written.
bool IsDefaultPropValue(const TObject* object, const TPropInfo& info);
// True when the property is to be written: its stored predicate allows it and it is not at its
// default.
bool IsStoredProp(const TObject* object, const TPropInfo& info);

KAVORI_DECLARE_EXCEPTION(EPropertyError, Exception);  // an unknown property or a wrong access

// Case-insensitive comparison of identifiers (ASCII), as names and properties are matched, and
// the folded (lower-case) form under which such names are indexed.
bool SameText(std::string_view a, std::string_view b);
std::string LowerCase(std::string_view text);
// True for a letter or '_' followed by letters, digits and '_'.
bool IsValidIdent(std::string_view name);

}  // namespace kavori
KAVORI_EXPORT_END
