// FString: the engine's string of 16-bit characters (UTF-16 code units).
//
// Ownership: an FString owns its characters; copies are deep. Indices and
// lengths are int32 counts of UTF-16 code units, not of code points.
//
// Narrow and UTF-8 text: FString(const ANSICHAR*) and FString(Count, const
// ANSICHAR*) read the bytes as UTF-8 (a superset of the engine's 7-bit
// reading for ASCII text); FString(const UTF8CHAR*) and FString(Count, const
// UTF8CHAR*) decode UTF-8 by the rules of Containers/StringConv.h, straight
// into the string. The other direction goes through FTCHARToUTF8 or
// StringCast (Containers/StringConv.h).
//
// Comparison: operator==, != and < ignore case, as the engine's do (so do
// TArray<FString> comparisons and map keys). Equals/Compare take an
// ESearchCase (CaseSensitive by default, code unit by code unit); the
// IgnoreCase forms, the hash (GetTypeHash) and FName fold ASCII letters only,
// as the engine does with its default C locale.
//
// Printf is type-checked at compile time: the format must be a literal, and
// every conversion must match its argument (%d %i %u %x %X %o %c take 8- to
// 32-bit integers, the same with l/ll take 64-bit ones, %f %e %g (with or
// without l) take float or double, %s takes a TCHAR pointer or array, %p a
// pointer). An FString is refused for %s, as the engine refuses it: pass
// *Str. Widths, precision, flags and '*' are those of C.
//
// Host extensions (declared only with KEL_HOST_EXTENSIONS, for the host,
// its tools and tests; engine modules do not see them): FromUtf8/ToUtf8,
// View/Native, the std::u16string constructors, FString(const TCHAR*, Count),
// operator<< to a std::ostream and FName::GetPlainText.
#pragma once

#include "CoreTypes.h"

#include <iosfwd>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

// Plain enums in namespaces, as the engine declares them (Misc/CString.h):
// parameters are ESearchCase::Type and ESearchDir::Type.
namespace ESearchCase
{
enum Type
{
	CaseSensitive,
	IgnoreCase,
};
}

namespace ESearchDir
{
enum Type
{
	FromStart,
	FromEnd,
};
}

class FString;

namespace FormatDetail
{
enum class EArgKind : uint8
{
	// An FString given for %s: refused, the engine wants *Str.
	FStringObject,
	Int32,
	Int64,
	Float,
	String,
	Char,
	Pointer,
	Invalid,
};

template <typename T> constexpr EArgKind KindOf()
{
	using U = std::remove_cv_t<std::remove_reference_t<T>>;
	if constexpr (std::is_same_v<U, FString>)
		return EArgKind::FStringObject;
	else if constexpr (std::is_same_v<U, const TCHAR*> || std::is_same_v<U, TCHAR*>)
		return EArgKind::String;
	else if constexpr (std::is_array_v<U> && std::is_same_v<std::remove_cv_t<std::remove_extent_t<U>>, TCHAR>)
		return EArgKind::String;
	else if constexpr (std::is_same_v<U, TCHAR>)
		return EArgKind::Char;
	else if constexpr (std::is_same_v<U, bool>)
		return EArgKind::Int32;
	else if constexpr (std::is_enum_v<U>)
		return sizeof(U) <= 4 ? EArgKind::Int32 : EArgKind::Int64;
	else if constexpr (std::is_integral_v<U>)
		return sizeof(U) <= 4 ? EArgKind::Int32 : EArgKind::Int64;
	else if constexpr (std::is_floating_point_v<U>)
		return EArgKind::Float;
	else if constexpr (std::is_pointer_v<U>)
		return EArgKind::Pointer;
	else
		return EArgKind::Invalid;
}

// Reports a format that does not match its arguments. It is not constexpr,
// so a check that reaches it while the code compiles is a compile error
// naming the reason; one that reaches it while the code runs stops the
// process with the reason.
[[noreturn]] HOST_API void FormatError(const char* Reason);

// One parsed conversion of a format string.
struct FSpec
{
	char Conversion = 0; // d i u x X o c s f F e E g G p
	int LengthMod = 0;   // 0 none, 1 l, 2 ll, -1 h, -2 hh, 3 z/j/L
	bool StarWidth = false;
	bool StarPrecision = false;
};

// Parses the conversion starting after '%' at Fmt[Pos]; advances Pos past it.
// Returns false for "%%". A malformed specification is a FormatError.
constexpr bool ParseSpec(const TCHAR* Fmt, size_t& Pos, FSpec& Out)
{
	if (Fmt[Pos] == u'%')
	{
		++Pos;
		return false;
	}
	while (Fmt[Pos] == u'-' || Fmt[Pos] == u'+' || Fmt[Pos] == u' ' || Fmt[Pos] == u'#' || Fmt[Pos] == u'0')
		++Pos;
	if (Fmt[Pos] == u'*')
	{
		Out.StarWidth = true;
		++Pos;
	}
	while (Fmt[Pos] >= u'0' && Fmt[Pos] <= u'9')
		++Pos;
	if (Fmt[Pos] == u'.')
	{
		++Pos;
		if (Fmt[Pos] == u'*')
		{
			Out.StarPrecision = true;
			++Pos;
		}
		while (Fmt[Pos] >= u'0' && Fmt[Pos] <= u'9')
			++Pos;
	}
	if (Fmt[Pos] == u'l')
	{
		++Pos;
		Out.LengthMod = 1;
		if (Fmt[Pos] == u'l')
		{
			++Pos;
			Out.LengthMod = 2;
		}
	}
	else if (Fmt[Pos] == u'h')
	{
		++Pos;
		Out.LengthMod = -1;
		if (Fmt[Pos] == u'h')
		{
			++Pos;
			Out.LengthMod = -2;
		}
	}
	else if (Fmt[Pos] == u'z' || Fmt[Pos] == u'j' || Fmt[Pos] == u'L')
	{
		++Pos;
		Out.LengthMod = 3;
	}
	const TCHAR C = Fmt[Pos];
	switch (C)
	{
	case u'd':
	case u'i':
	case u'u':
	case u'x':
	case u'X':
	case u'o':
	case u'c':
	case u's':
	case u'f':
	case u'F':
	case u'e':
	case u'E':
	case u'g':
	case u'G':
	case u'p':
		Out.Conversion = char(C);
		++Pos;
		return true;
	default:
		FormatError("FString::Printf: unknown conversion in format string");
	}
}

constexpr bool Accepts(const FSpec& Spec, EArgKind Kind)
{
	switch (Spec.Conversion)
	{
	case 'd':
	case 'i':
	case 'u':
	case 'x':
	case 'X':
	case 'o':
		if (Spec.LengthMod == 1 || Spec.LengthMod == 2 || Spec.LengthMod == 3)
			return Kind == EArgKind::Int64 || Kind == EArgKind::Int32;
		return Kind == EArgKind::Int32 || Kind == EArgKind::Char;
	case 'c':
		return Kind == EArgKind::Char || Kind == EArgKind::Int32;
	case 's':
		return Kind == EArgKind::String;
	case 'p':
		return Kind == EArgKind::Pointer;
	default:
		return Kind == EArgKind::Float;
	}
}

// Checks Fmt against the kinds of its arguments; a mismatch is a FormatError.
constexpr void CheckFormatKinds(const TCHAR* Fmt, const EArgKind* Kinds, size_t NumArgs)
{
	size_t ArgIndex = 0;
	for (size_t Pos = 0; Fmt[Pos] != 0;)
	{
		if (Fmt[Pos++] != u'%')
			continue;
		FSpec Spec;
		if (!ParseSpec(Fmt, Pos, Spec))
			continue;
		if (Spec.StarWidth)
		{
			if (ArgIndex >= NumArgs || Kinds[ArgIndex] != EArgKind::Int32)
				FormatError("FString::Printf: '*' width needs an int argument");
			++ArgIndex;
		}
		if (Spec.StarPrecision)
		{
			if (ArgIndex >= NumArgs || Kinds[ArgIndex] != EArgKind::Int32)
				FormatError("FString::Printf: '*' precision needs an int argument");
			++ArgIndex;
		}
		if (ArgIndex >= NumArgs)
			FormatError("FString::Printf: more conversions than arguments");
		if (Kinds[ArgIndex] == EArgKind::FStringObject)
			FormatError("FString::Printf: %s takes a const TCHAR*: pass *Str, not the FString");
		if (!Accepts(Spec, Kinds[ArgIndex]))
			FormatError("FString::Printf: argument type does not match its conversion");
		++ArgIndex;
	}
	if (ArgIndex != NumArgs)
		FormatError("FString::Printf: more arguments than conversions");
}

#if __cplusplus >= 202002L
// A format literal checked against the argument types when the code is
// compiled (C++20 code: the host, its tools and tests). C++17 code, as engine
// modules are, gets the engine's checks at compile time and this one when the
// format runs.
template <typename... Args> struct TFormatString
{
	const TCHAR* Text;
	template <size_t N> consteval TFormatString(const TCHAR (&Literal)[N]) : Text(Literal)
	{
		constexpr EArgKind Kinds[] = {KindOf<Args>()..., EArgKind::Invalid};
		CheckFormatKinds(Literal, Kinds, sizeof...(Args));
	}
};
#endif

// The engine's rule for a variadic argument: arithmetic, an enum or a pointer.
template <typename T> constexpr bool IsValidVariadicArg()
{
	using U = std::decay_t<T>;
	return std::is_arithmetic_v<U> || std::is_enum_v<U> || std::is_pointer_v<U> || std::is_same_v<U, std::nullptr_t>;
}

// One argument, erased to what the formatter needs.
struct FArg
{
	EArgKind Kind = EArgKind::Invalid;
	bool Signed = true;
	union
	{
		int64 I;
		uint64 U;
		double F;
		const void* P;
	};
	const TCHAR* Str = nullptr;
	int32 StrLen = 0;
	FArg() : I(0) {}
};

template <typename T> FArg MakeArg(const T& Value);

HOST_API FString Format(const TCHAR* Fmt, const FArg* Args, size_t NumArgs);
// Format after the check of CheckFormatKinds; a mismatch stops the process
// with its reason (the engine's behaviour there is undefined).
HOST_API FString FormatChecked(const TCHAR* Fmt, const FArg* Args, size_t NumArgs);
} // namespace FormatDetail

class HOST_API FString
{
public:
	using ElementType = TCHAR;

	FString() = default;
	FString(const TCHAR* Chars) : Data(Chars ? Chars : u"") {}
	// Narrow text is read as UTF-8.
	FString(const ANSICHAR* Utf8);
	FString(const UTF8CHAR* Utf8);
	// The first InCount characters of InSrc (which may hold NULs).
	explicit FString(int32 InCount, const TCHAR* InSrc)
	{
		if (InSrc && InCount > 0)
			Data.assign(InSrc, size_t(InCount));
	}
	explicit FString(int32 InCount, const ANSICHAR* InSrc);
	explicit FString(int32 InCount, const UTF8CHAR* InSrc);

#if defined(KEL_HOST_EXTENSIONS)
	FString(const TCHAR* Chars, int32 Count) : Data(Chars, size_t(Count > 0 ? Count : 0)) {}
	explicit FString(std::u16string Chars) : Data(std::move(Chars)) {}
	explicit FString(std::u16string_view Chars) : Data(Chars) {}

	static FString FromUtf8(const char* Utf8, size_t NumBytes);
	static FString FromUtf8(std::string_view Utf8)
	{
		return FromUtf8(Utf8.data(), Utf8.size());
	}
	std::string ToUtf8() const;
#endif

	int32 Len() const
	{
		return int32(Data.size());
	}
	bool IsEmpty() const
	{
		return Data.empty();
	}
	const TCHAR* operator*() const
	{
		return Data.c_str();
	}
	TCHAR& operator[](int32 Index)
	{
		check(Index >= 0 && Index < Len());
		return Data[size_t(Index)];
	}
	TCHAR operator[](int32 Index) const
	{
		check(Index >= 0 && Index < Len());
		return Data[size_t(Index)];
	}
	bool IsValidIndex(int32 Index) const
	{
		return Index >= 0 && Index < Len();
	}

#if defined(KEL_HOST_EXTENSIONS)
	std::u16string_view View() const
	{
		return Data;
	}
	const std::u16string& Native() const
	{
		return Data;
	}
	std::u16string& Native()
	{
		return Data;
	}
#endif

	void Empty(int32 Slack = 0)
	{
		Data.clear();
		if (Slack > 0)
			Data.reserve(size_t(Slack));
		else
			Data.shrink_to_fit();
	}
	void Reset()
	{
		Data.clear();
	}
	void Reserve(int32 NumChars)
	{
		Data.reserve(size_t(NumChars > 0 ? NumChars : 0));
	}

	FString& Append(const FString& Other)
	{
		Data += Other.Data;
		return *this;
	}
	FString& Append(const TCHAR* Chars, int32 Count)
	{
		if (Count > 0)
			Data.append(Chars, size_t(Count));
		return *this;
	}
	FString& AppendChar(TCHAR C)
	{
		Data.push_back(C);
		return *this;
	}
	FString& AppendInt(int64 Value);
	FString& operator+=(const FString& Other)
	{
		return Append(Other);
	}
	FString& operator+=(const TCHAR* Chars)
	{
		Data += Chars;
		return *this;
	}
	FString& operator+=(TCHAR C)
	{
		return AppendChar(C);
	}

	friend FString operator+(FString A, const FString& B)
	{
		A += B;
		return A;
	}
	friend FString operator+(FString A, const TCHAR* B)
	{
		A += B;
		return A;
	}
	friend FString operator+(const TCHAR* A, const FString& B)
	{
		return FString(A) += B;
	}

	bool Equals(const FString& Other, ESearchCase::Type Case = ESearchCase::CaseSensitive) const;
	int32 Compare(const FString& Other, ESearchCase::Type Case = ESearchCase::CaseSensitive) const;
	// The operators ignore case, as the engine's do; Equals and Compare with
	// ESearchCase::CaseSensitive tell texts apart that differ only in case.
	friend bool operator==(const FString& A, const FString& B)
	{
		return A.Equals(B, ESearchCase::IgnoreCase);
	}
	friend bool operator!=(const FString& A, const FString& B)
	{
		return !(A == B);
	}
	friend bool operator==(const FString& A, const TCHAR* B)
	{
		return A.Equals(FString(B), ESearchCase::IgnoreCase);
	}
	friend bool operator!=(const FString& A, const TCHAR* B)
	{
		return !(A == B);
	}
	friend bool operator==(const TCHAR* A, const FString& B)
	{
		return B == A;
	}
	friend bool operator!=(const TCHAR* A, const FString& B)
	{
		return !(B == A);
	}
	friend bool operator<(const FString& A, const FString& B)
	{
		return A.Compare(B, ESearchCase::IgnoreCase) < 0;
	}

	bool StartsWith(const FString& Prefix, ESearchCase::Type Case = ESearchCase::IgnoreCase) const;
	bool EndsWith(const FString& Suffix, ESearchCase::Type Case = ESearchCase::IgnoreCase) const;
	int32 Find(const FString& Sub, ESearchCase::Type Case = ESearchCase::IgnoreCase,
	           ESearchDir::Type Dir = ESearchDir::FromStart, int32 StartPosition = INDEX_NONE) const;
	bool Contains(const FString& Sub, ESearchCase::Type Case = ESearchCase::IgnoreCase) const
	{
		return Find(Sub, Case) != INDEX_NONE;
	}
	// Index of the first (or last) occurrence of C, or false.
	bool FindChar(TCHAR C, int32& OutIndex) const;
	bool FindLastChar(TCHAR C, int32& OutIndex) const;

	FString Left(int32 Count) const;
	FString Right(int32 Count) const;
	FString Mid(int32 Start, int32 Count = 0x7fffffff) const;
	FString LeftChop(int32 Count) const
	{
		return Left(Len() - Count);
	}
	FString RightChop(int32 Count) const
	{
		return Mid(Count);
	}

	FString TrimStart() const;
	FString TrimEnd() const;
	FString TrimStartAndEnd() const;
	FString ToUpper() const;
	FString ToLower() const;
	FString Replace(const TCHAR* From, const TCHAR* To, ESearchCase::Type Case = ESearchCase::IgnoreCase) const;

	static FString FromInt(int32 Value)
	{
		return FString().AppendInt(Value);
	}
	// "%f" with trailing zeros removed, keeping at least MinFractionalDigits.
	static FString SanitizeFloat(double Value, int32 MinFractionalDigits = 1);

#if __cplusplus >= 202002L
	template <typename... Args>
	static FString Printf(FormatDetail::TFormatString<std::type_identity_t<Args>...> Fmt, const Args&... Values)
	{
		if constexpr (sizeof...(Args) == 0)
			return FormatDetail::Format(Fmt.Text, nullptr, 0);
		else
		{
			const FormatDetail::FArg Erased[] = {FormatDetail::MakeArg(Values)...};
			return FormatDetail::Format(Fmt.Text, Erased, sizeof...(Args));
		}
	}
#else
	template <typename FmtType, typename... Args> static FString Printf(const FmtType& Fmt, const Args&... Values)
	{
		static_assert(std::is_array_v<FmtType> &&
		                  std::is_same_v<std::remove_cv_t<std::remove_extent_t<FmtType>>, TCHAR>,
		              "Formatting string must be a TCHAR array.");
		static_assert((FormatDetail::IsValidVariadicArg<Args>() && ...),
		              "Invalid argument(s) passed to FString::Printf");
		if constexpr (sizeof...(Args) == 0)
			return FormatDetail::FormatChecked(Fmt, nullptr, 0);
		else
		{
			const FormatDetail::FArg Erased[] = {FormatDetail::MakeArg(Values)...};
			return FormatDetail::FormatChecked(Fmt, Erased, sizeof...(Args));
		}
	}
#endif

private:
	std::u16string Data;
};

// Case-insensitive, as the engine hashes string keys.
HOST_API uint32 GetTypeHash(const FString& S);
#if defined(KEL_HOST_EXTENSIONS)
// Prints the UTF-8 form (used by test output).
HOST_API std::ostream& operator<<(std::ostream& Out, const FString& S);
#endif

template <typename T> FormatDetail::FArg FormatDetail::MakeArg(const T& Value)
{
	using U = std::remove_cv_t<std::remove_reference_t<T>>;
	FArg A;
	A.Kind = KindOf<U>();
	if constexpr (std::is_array_v<U>)
	{
		A.Str = Value;
		A.StrLen = int32(std::char_traits<char16_t>::length(A.Str));
	}
	else if constexpr (std::is_same_v<U, const TCHAR*> || std::is_same_v<U, TCHAR*>)
	{
		A.Str = Value ? static_cast<const TCHAR*>(Value) : u"(null)";
		A.StrLen = int32(std::char_traits<char16_t>::length(A.Str));
	}
	else if constexpr (std::is_floating_point_v<U>)
		A.F = double(Value);
	else if constexpr (std::is_pointer_v<U>)
		A.P = static_cast<const void*>(Value);
	else if constexpr (std::is_enum_v<U>)
	{
		A.Signed = std::is_signed_v<std::underlying_type_t<U>>;
		A.I = int64(std::underlying_type_t<U>(Value));
	}
	else
	{
		A.Signed = std::is_signed_v<U>;
		if (A.Signed)
			A.I = int64(Value);
		else
			A.U = uint64(Value);
	}
	return A;
}

// FName: a case-insensitive name. The empty name is None and prints as "None".
class HOST_API FName
{
public:
	FName() = default;
	FName(const TCHAR* Name) : Text(Name) {}
	FName(const FString& Name) : Text(Name) {}
	FName(const char* Name) : Text(Name) {}

	bool IsNone() const { return Text.IsEmpty(); }
	FString ToString() const { return IsNone() ? FString(TEXT("None")) : Text; }
#if defined(KEL_HOST_EXTENSIONS)
	// The text as given, empty for None.
	const FString& GetPlainText() const
	{
		return Text;
	}
#endif

	friend bool operator==(const FName& A, const FName& B)
	{
		return A.Text.Equals(B.Text, ESearchCase::IgnoreCase);
	}
	friend bool operator!=(const FName& A, const FName& B)
	{
		return !(A == B);
	}
	friend uint32 GetTypeHash(const FName& N)
	{
		return GetTypeHash(N.Text);
	}

private:
	FString Text;
};

inline const FName NAME_None;
