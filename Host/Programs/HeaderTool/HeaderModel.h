// The reflected declarations of a module's headers as the header tool reads
// them: enums, structs, classes with their properties and functions, and
// dynamic multicast delegates, each with the line it was declared on.
//
// Plain values. The parser (HeaderParser.h) fills what the text says; the
// module checks (ModuleChecks.h) resolve every type, default and inherited
// class trait and fill the fields marked "resolved"; the code writer
// (CodeWriter.h) reads the result.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace KelHeaderTool
{
// A refusal, reported as the engine's header tool does:
// "File(Line): Error: Message".
struct FDiagnostic
{
	std::string File;
	int Line = 0;
	std::string Message;

	std::string Format() const { return File + "(" + std::to_string(Line) + "): Error: " + Message; }
};

// Specifier keys compare as the engine compares them: ignoring ASCII case.
bool EqualsIgnoringCase(std::string_view A, std::string_view B);

// One entry of a markup macro's list: Key, or Key = Value (a string
// literal's characters, or the tokens of an unquoted value joined).
struct FSpecifier
{
	std::string Key;
	std::string Value;
	bool bHasValue = false;
	int Line = 0;
};

// meta = (Key, Key = Value, ...), in the order written.
using FMetadata = std::vector<std::pair<std::string, std::string>>;

struct FSpecifierList
{
	std::vector<FSpecifier> Items;
	FMetadata Meta;
	// Lines of the macro name and of its closing parenthesis.
	int Line = 0;
	int EndLine = 0;

	// The entry of that key (case-insensitive, as the engine reads them), or null.
	const FSpecifier* Find(std::string_view Key) const;
	bool Has(std::string_view Key) const { return Find(Key) != nullptr; }
};

// What a reflected type stands for once resolved.
enum class ETypeKind
{
	Unresolved,
	Void,
	Bool,
	Int32,
	Int64,
	Float,
	Double,
	String,
	Bytes,
	StringArray,
	Enum,
	Struct,
	Object,
	Event,
};

// A type as written: [const] Name[<Args>] [const] [*] [const] [& | &&].
struct FTypeRef
{
	// The base name: "FString", "TArray", "unsigned int", "std::string".
	std::string Name;
	std::vector<FTypeRef> Args;
	// const on the base type (before any '*').
	bool bConst = false;
	int Pointers = 0;
	// const after the last '*' (a const pointer).
	bool bConstPointer = false;
	bool bLValueRef = false;
	bool bRValueRef = false;
	// The tokens as written, joined: "const FString&".
	std::string Text;
	int Line = 0;

	// resolved
	ETypeKind Kind = ETypeKind::Unresolved;

	// A non-const lvalue reference: the function writes through it.
	bool IsMutableRef() const { return bLValueRef && !(Pointers > 0 ? bConstPointer : bConst); }
};

enum class EAccess
{
	Public,
	Protected,
	Private,
};

enum class EParamDirection
{
	In,
	Out,
	Ref,
};

struct FParamDecl
{
	std::string Name;
	FTypeRef Type;
	bool bHasDefault = false;
	// The default's tokens as written, joined by single blanks.
	std::string DefaultSource;
	std::vector<std::string> DefaultTokens;
	// UPARAM(ref)
	bool bRefSpecifier = false;
	int Line = 0;

	// resolved
	EParamDirection Direction = EParamDirection::In;
	// The default as the script editor shows it: wav, 50, false, POST.
	std::string DefaultText;
};

struct FFunctionDecl
{
	std::string Name;
	FTypeRef ReturnType;
	std::vector<FParamDecl> Params;
	bool bStatic = false;
	bool bConst = false;
	FSpecifierList Specifiers;
	EAccess Access = EAccess::Public;
	int Line = 0;

	// resolved
	bool bScriptVisible = false;
	std::optional<std::string> Category;
	FMetadata Metadata;
};

enum class EPropertyAccess
{
	None, // reflected, not shown to script
	ReadOnly,
	ReadWrite,
	Editable,
	Assignable,
};

struct FPropertyDecl
{
	std::string Name;
	FTypeRef Type;
	FSpecifierList Specifiers;
	EAccess Access = EAccess::Public;
	bool bStatic = false;
	bool bBitfield = false;
	bool bArray = false;
	bool bHasInitializer = false;
	std::vector<std::string> InitializerTokens;
	int Line = 0;

	// resolved
	EPropertyAccess ScriptAccess = EPropertyAccess::None;
	std::optional<std::string> Category;
	// From a literal initializer; empty when none or not a literal.
	std::optional<std::string> DefaultText;
};

struct FEnumDecl
{
	std::string Name;
	FSpecifierList Specifiers;
	bool bScoped = false;
	std::string Underlying;
	std::vector<std::string> Values;
	int Line = 0;

	// resolved
	bool bBlueprintType = false;
};

struct FStructDecl
{
	std::string Name;
	std::string Base;
	FSpecifierList Specifiers;
	std::vector<FPropertyDecl> Properties;
	int Line = 0;
	int GeneratedBodyLine = 0;
	int GeneratedBodyEndLine = 0;

	// resolved
	bool bBlueprintType = false;
};

struct FClassDecl
{
	std::string Name;
	std::string Base;
	FSpecifierList Specifiers;
	std::vector<FPropertyDecl> Properties;
	std::vector<FFunctionDecl> Functions;
	int Line = 0;
	int GeneratedBodyLine = 0;
	int GeneratedBodyEndLine = 0;

	// resolved
	std::optional<std::string> Category;
	std::string ScriptName;
	FMetadata Metadata;
	bool bActor = false;
	bool bPlaceable = false;
	std::string Config;
};

struct FDelegateParam
{
	FTypeRef Type;
	std::string Name;
};

struct FDelegateDecl
{
	std::string Name;
	std::vector<FDelegateParam> Params;
	// Lines of the macro name and of its closing parenthesis.
	int Line = 0;
	int EndLine = 0;
};

struct FIncludeDecl
{
	std::string Path;
	int Line = 0;
};

// One header: what it declares, in declaration order per kind.
struct FHeaderDecl
{
	// As given to the tool.
	std::string Path;
	// The file name without ".h": the generated files are <Stem>.generated.h
	// and <Stem>.gen.cpp.
	std::string Stem;
	std::vector<FIncludeDecl> Includes;
	std::vector<FEnumDecl> Enums;
	std::vector<FStructDecl> Structs;
	std::vector<FClassDecl> Classes;
	std::vector<FDelegateDecl> Delegates;
	// Line of the first reflected declaration, 0 when none.
	int FirstMarkupLine = 0;

	bool IsReflected() const { return FirstMarkupLine != 0; }
};
} // namespace KelHeaderTool
