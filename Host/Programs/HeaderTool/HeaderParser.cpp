#include "HeaderParser.h"

#include "HeaderLexer.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

namespace KelHeaderTool
{
bool EqualsIgnoringCase(std::string_view A, std::string_view B)
{
	return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(),
	                                          [](char X, char Y) {
		                                          return std::tolower(static_cast<unsigned char>(X)) ==
		                                                 std::tolower(static_cast<unsigned char>(Y));
	                                          });
}

const FSpecifier* FSpecifierList::Find(std::string_view Key) const
{
	for (const FSpecifier& Item : Items)
		if (EqualsIgnoringCase(Item.Key, Key))
			return &Item;
	return nullptr;
}

namespace
{
struct FParseFailure
{
	int Line = 0;
	std::string Message;
};

bool IsDelegateMacro(std::string_view Name)
{
	return Name.starts_with("DECLARE_DYNAMIC_MULTICAST_DELEGATE") || Name.starts_with("DECLARE_DYNAMIC_DELEGATE") ||
	       Name.starts_with("DECLARE_DYNAMIC_MULTICAST_SPARSE_DELEGATE");
}

// The markup names and what it means to meet one where it is not taken.
const char* MisplacedMarkupMessage(std::string_view Name)
{
	if (Name == "UFUNCTION")
		return "UFUNCTION outside a UCLASS: only the functions of a reflected class are reflected";
	if (Name == "UPROPERTY")
		return "UPROPERTY outside a UCLASS or USTRUCT";
	if (Name == "GENERATED_BODY" || Name == "GENERATED_USTRUCT_BODY" || Name == "GENERATED_UCLASS_BODY")
		return "GENERATED_BODY() outside a UCLASS or USTRUCT";
	if (Name == "UCLASS" || Name == "USTRUCT" || Name == "UENUM")
		return "reflected types are declared at file scope, not inside another declaration";
	if (Name == "UPARAM")
		return "UPARAM outside the parameter list of a UFUNCTION";
	if (Name == "UMETA")
		return "UMETA outside the values of a UENUM";
	if (Name == "UINTERFACE" || Name == "UDELEGATE")
		return "this header tool does not support UINTERFACE or UDELEGATE";
	if (IsDelegateMacro(Name))
		return "dynamic delegates are declared at file scope";
	return nullptr;
}

std::string JoinTokens(const std::vector<FToken>& Tokens, size_t Begin, size_t End)
{
	std::string Out;
	for (size_t I = Begin; I < End; ++I)
	{
		const FToken& T = Tokens[I];
		const bool bWord = T.Kind == ETokenKind::Identifier || T.Kind == ETokenKind::Number;
		if (I > Begin)
		{
			const FToken& Prev = Tokens[I - 1];
			const bool bPrevWord = Prev.Kind == ETokenKind::Identifier || Prev.Kind == ETokenKind::Number;
			if ((bWord && bPrevWord) || Prev.Is(",") || (Prev.Is("const") && !bWord) ||
			    (bWord && (Prev.Is("*") || Prev.Is("&"))))
				Out += ' ';
		}
		Out += T.Text;
	}
	return Out;
}

const std::set<std::string_view>& BuiltinTypeWords()
{
	static const std::set<std::string_view> Words = {
	    "int",      "unsigned", "signed", "long", "short", "char",    "wchar_t", "char8_t", "char16_t",
	    "char32_t", "float",    "double", "bool", "void",  "__int64", "__int32", "__int16", "__int8"};
	return Words;
}

class FParser
{
public:
	FParser(const std::vector<FToken>& InTokens, FHeaderDecl& InHeader) : T(InTokens), H(InHeader) {}

	void ParseFile()
	{
		ParseScope(/*bInNamespace=*/false, /*Depth=*/0);
		CheckGeneratedInclude();
	}

private:
	// ---- Token access ----

	const FToken& Cur() const { return T[P]; }
	const FToken& Ahead(size_t N) const { return T[std::min(P + N, T.size() - 1)]; }
	bool AtEnd() const { return Cur().Kind == ETokenKind::End; }

	[[noreturn]] void Fail(int Line, std::string Message) { throw FParseFailure{Line, std::move(Message)}; }

	void Expect(std::string_view Spelling, const char* Context)
	{
		if (!Cur().Is(Spelling))
			Fail(Cur().Line, "Expected '" + std::string(Spelling) + "' " + Context + ", found '" +
			                     (AtEnd() ? std::string("end of file") : Cur().Text) + "'");
		++P;
	}

	// Skips from an opening bracket at P past its closing one. Markup inside
	// is refused; directives are followed.
	void SkipBalanced()
	{
		const std::string Open = Cur().Text;
		const std::string Close = Open == "(" ? ")" : Open == "[" ? "]" : "}";
		const int StartLine = Cur().Line;
		int Depth = 0;
		do
		{
			if (AtEnd())
				Fail(StartLine, "'" + Open + "' is never closed");
			const FToken& Tok = Cur();
			if (Tok.Kind == ETokenKind::Directive)
				HandleDirective(Tok);
			else if (Tok.Is(Open))
				++Depth;
			else if (Tok.Is(Close))
				--Depth;
			else if (Tok.IsIdentifier())
				RefuseMarkup(Tok);
			++P;
		} while (Depth > 0);
	}

	void RefuseMarkup(const FToken& Tok)
	{
		if (const char* Message = MisplacedMarkupMessage(Tok.Text))
			Fail(Tok.Line, Message);
	}

	void NoteMarkup(int Line)
	{
		RequireUnconditional(Line);
		if (!H.FirstMarkupLine)
			H.FirstMarkupLine = Line;
	}

	// ---- Preprocessor ----

	struct FCondition
	{
		bool bIncludeGuard = false;
	};

	void HandleDirective(const FToken& Tok)
	{
		const std::string& Text = Tok.Text;
		size_t End = 0;
		while (End < Text.size() && (std::isalnum(static_cast<unsigned char>(Text[End])) || Text[End] == '_'))
			++End;
		const std::string Word = Text.substr(0, End);
		std::string Rest = Text.substr(End);
		Rest.erase(0, Rest.find_first_not_of(" \t"));
		if (Word == "include")
		{
			if (Rest.size() >= 2 && (Rest[0] == '"' || Rest[0] == '<'))
			{
				const size_t Close = Rest.find(Rest[0] == '"' ? '"' : '>', 1);
				if (Close != std::string::npos)
					H.Includes.push_back({Rest.substr(1, Close - 1), Tok.Line});
			}
		}
		else if (Word == "if" || Word == "ifdef" || Word == "ifndef")
		{
			FCondition Condition;
			if (Word == "ifndef")
			{
				// An include guard: #ifndef X directly followed by #define X.
				const FToken& Next = T[P + 1];
				const std::string Name = Rest.substr(0, Rest.find_first_of(" \t"));
				Condition.bIncludeGuard = Next.Kind == ETokenKind::Directive && Next.Text.starts_with("define") &&
				                          Next.Text.substr(6).find(Name) != std::string::npos && !Name.empty();
			}
			Conditions.push_back(Condition);
		}
		else if (Word == "else" || Word == "elif")
		{
			if (!Conditions.empty())
				Conditions.back().bIncludeGuard = false;
		}
		else if (Word == "endif")
		{
			if (!Conditions.empty())
				Conditions.pop_back();
		}
	}

	void RequireUnconditional(int Line)
	{
		for (const FCondition& Condition : Conditions)
			if (!Condition.bIncludeGuard)
				Fail(Line, "reflected declarations inside #if blocks are not supported by this header tool");
	}

	// ---- File and namespace scope ----

	void ParseScope(bool bInNamespace, int Depth)
	{
		while (!AtEnd())
		{
			const FToken& Tok = Cur();
			if (Tok.Kind == ETokenKind::Directive)
			{
				HandleDirective(Tok);
				++P;
				continue;
			}
			if (Tok.Is("}") && Depth > 0)
			{
				++P;
				return;
			}
			if (Tok.Is("{"))
			{
				SkipBalanced();
				continue;
			}
			if (!Tok.IsIdentifier())
			{
				++P;
				continue;
			}
			const bool bTypeMarkup = Tok.Text == "UCLASS" || Tok.Text == "USTRUCT" || Tok.Text == "UENUM" ||
			                         Tok.Text.starts_with("DECLARE_DYNAMIC_");
			if (bTypeMarkup && bInNamespace)
				Fail(Tok.Line, "reflected types inside a namespace are not supported by this header tool");
			if (Tok.Text == "UCLASS")
				ParseClass();
			else if (Tok.Text == "USTRUCT")
				ParseStruct();
			else if (Tok.Text == "UENUM")
				ParseEnum();
			else if (Tok.Text.starts_with("DECLARE_DYNAMIC_"))
				ParseDelegate();
			else if (Tok.Text == "namespace" || (Tok.Text == "extern" && Ahead(1).Kind == ETokenKind::String))
			{
				while (!AtEnd() && !Cur().Is("{") && !Cur().Is(";"))
					++P;
				if (Cur().Is("{"))
				{
					++P;
					ParseScope(true, Depth + 1);
				}
			}
			else
			{
				RefuseMarkup(Tok);
				++P;
			}
		}
		if (Depth > 0)
			Fail(Cur().Line, "unexpected end of file inside a namespace");
	}

	// ---- Specifier lists ----

	// Reads "(" ... ")" after the macro name at P.
	FSpecifierList ParseSpecifiers()
	{
		FSpecifierList List;
		const std::string Macro = Cur().Text;
		List.Line = Cur().Line;
		++P;
		Expect("(", ("after " + Macro).c_str());
		while (!Cur().Is(")"))
		{
			if (AtEnd())
				Fail(List.Line, Macro + "( is never closed");
			if (!Cur().IsIdentifier())
				Fail(Cur().Line, "Expected a specifier in " + Macro + "(...), found '" + Cur().Text + "'");
			FSpecifier Item;
			Item.Key = Cur().Text;
			Item.Line = Cur().Line;
			++P;
			if (EqualsIgnoringCase(Item.Key, "meta"))
			{
				Expect("=", "after meta");
				Expect("(", "after meta =");
				ParseMeta(List.Meta, Macro);
			}
			else
			{
				if (Cur().Is("="))
				{
					++P;
					Item.bHasValue = true;
					Item.Value = ParseValue(Macro);
				}
				List.Items.push_back(std::move(Item));
			}
			if (Cur().Is(","))
				++P;
			else if (!Cur().Is(")"))
				Fail(Cur().Line, "Expected ',' or ')' in " + Macro + "(...), found '" + Cur().Text + "'");
		}
		List.EndLine = Cur().Line;
		++P;
		return List;
	}

	void ParseMeta(FMetadata& Meta, const std::string& Macro)
	{
		while (!Cur().Is(")"))
		{
			if (!Cur().IsIdentifier())
				Fail(Cur().Line, "Expected a metadata key in " + Macro + "(meta = (...)), found '" + Cur().Text + "'");
			std::string Key = Cur().Text;
			std::string Value;
			++P;
			if (Cur().Is("="))
			{
				++P;
				Value = ParseValue(Macro);
			}
			Meta.emplace_back(std::move(Key), std::move(Value));
			if (Cur().Is(","))
				++P;
			else if (!Cur().Is(")"))
				Fail(Cur().Line, "Expected ',' or ')' in meta = (...), found '" + Cur().Text + "'");
		}
		++P;
	}

	// A specifier or metadata value: a string literal's characters, a
	// parenthesised list (its items joined by ","), or the tokens up to the
	// next ',' or ')'.
	std::string ParseValue(const std::string& Macro)
	{
		if (Cur().Kind == ETokenKind::String)
		{
			std::string Value;
			if (!DecodeStringLiteral(Cur().Text, Value))
				Fail(Cur().Line, "malformed string " + Cur().Text);
			++P;
			return Value;
		}
		if (Cur().Is("("))
		{
			++P;
			std::string Joined;
			while (!Cur().Is(")"))
			{
				if (AtEnd())
					Fail(Cur().Line, Macro + "( is never closed");
				Joined += Cur().Kind == ETokenKind::String ? DecodedOrFail(Cur()) : Cur().Text;
				++P;
			}
			++P;
			return Joined;
		}
		const size_t Begin = P;
		while (!AtEnd() && !Cur().Is(",") && !Cur().Is(")"))
			++P;
		if (Begin == P)
			Fail(Cur().Line, "Expected a value in " + Macro + "(...)");
		return JoinTokens(T, Begin, P);
	}

	std::string DecodedOrFail(const FToken& Tok)
	{
		std::string Value;
		if (!DecodeStringLiteral(Tok.Text, Value))
			Fail(Tok.Line, "malformed string " + Tok.Text);
		return Value;
	}

	// ---- Types ----

	FTypeRef ParseType(size_t Begin, size_t End, int Line)
	{
		FTypeRef Type;
		Type.Line = Line;
		Type.Text = JoinTokens(T, Begin, End);
		size_t I = Begin;
		auto Bad = [&](const std::string& Why) { Fail(Line, "cannot read the type '" + Type.Text + "': " + Why); };
		while (I < End && (T[I].Is("const") || T[I].Is("volatile") || T[I].Is("class") || T[I].Is("struct") ||
		                   T[I].Is("enum") || T[I].Is("typename")))
		{
			if (T[I].Is("const"))
				Type.bConst = true;
			++I;
		}
		if (I >= End)
			Bad("no type name");
		if (T[I].IsIdentifier() && BuiltinTypeWords().count(T[I].Text))
		{
			while (I < End && T[I].IsIdentifier() && BuiltinTypeWords().count(T[I].Text))
			{
				Type.Name += (Type.Name.empty() ? "" : " ") + T[I].Text;
				++I;
			}
		}
		else
		{
			if (T[I].Is("::"))
				Type.Name += T[I++].Text;
			while (I < End && T[I].IsIdentifier())
			{
				Type.Name += T[I++].Text;
				if (I < End && T[I].Is("::"))
					Type.Name += T[I++].Text;
				else
					break;
			}
			if (Type.Name.empty() || Type.Name.ends_with("::"))
				Bad("no type name");
			if (I < End && T[I].Is("<"))
			{
				++I;
				size_t ArgBegin = I;
				int Depth = 0;
				for (; I < End; ++I)
				{
					if (T[I].Is("<") || T[I].Is("("))
						++Depth;
					else if ((T[I].Is(">") || T[I].Is(")")) && Depth > 0)
						--Depth;
					else if (Depth == 0 && (T[I].Is(",") || T[I].Is(">")))
					{
						if (ArgBegin == I)
							Bad("an empty template argument");
						Type.Args.push_back(ParseType(ArgBegin, I, Line));
						ArgBegin = I + 1;
						if (T[I].Is(">"))
							break;
					}
				}
				if (I >= End)
					Bad("'<' is never closed");
				++I;
			}
		}
		for (; I < End; ++I)
		{
			if (T[I].Is("const"))
			{
				if (Type.Pointers > 0)
					Type.bConstPointer = true;
				else
					Type.bConst = true;
			}
			else if (T[I].Is("*"))
			{
				if (Type.bLValueRef || Type.bRValueRef)
					Bad("a pointer to a reference");
				++Type.Pointers;
				Type.bConstPointer = false;
			}
			else if (T[I].Is("&") && !Type.bLValueRef && !Type.bRValueRef)
				Type.bLValueRef = true;
			else if (T[I].Is("&&") && !Type.bLValueRef && !Type.bRValueRef)
				Type.bRValueRef = true;
			else
				Bad("unexpected '" + T[I].Text + "'");
		}
		return Type;
	}

	// ---- Classes and structs ----

	// After 'class' or 'struct': [API macros] Name [final]. Returns the name.
	std::string ParseTypeName(const char* What)
	{
		std::string Name;
		while (Cur().IsIdentifier() || Cur().Is("[") || Cur().Is("alignas"))
		{
			if (Cur().Is("["))
			{
				SkipBalanced();
				continue;
			}
			if (Cur().Is("alignas"))
			{
				++P;
				if (Cur().Is("("))
					SkipBalanced();
				continue;
			}
			if (!Cur().Is("final"))
				Name = Cur().Text;
			++P;
		}
		if (Name.empty())
			Fail(Cur().Line, std::string("Expected the name of the ") + What);
		return Name;
	}

	// ": public Base {" (the colon at P); returns Base. What is "class" or
	// "struct", whose default inheritance differs.
	std::string ParseBase(const std::string& Name, const std::string& What)
	{
		++P;
		const int Line = Cur().Line;
		std::string Access = What == "class" ? "private" : "public";
		while (Cur().Is("public") || Cur().Is("protected") || Cur().Is("private") || Cur().Is("virtual"))
		{
			if (!Cur().Is("virtual"))
				Access = Cur().Text;
			++P;
		}
		const size_t Begin = P;
		int Depth = 0;
		while (!AtEnd() && !(Depth == 0 && (Cur().Is("{") || Cur().Is(","))))
		{
			if (Cur().Is("<"))
				++Depth;
			else if (Cur().Is(">"))
				--Depth;
			++P;
		}
		if (Begin == P)
			Fail(Line, "Expected the base of " + What + " '" + Name + "'");
		if (Access != "public")
			Fail(Line, std::string(What == "class" ? "Class" : "Struct") + " '" + Name +
			               "' must derive publicly from its base");
		if (Cur().Is(","))
			Fail(Cur().Line, "'" + Name + "' has more than one base; a reflected type has exactly one");
		return JoinTokens(T, Begin, P);
	}

	void ParseClass()
	{
		FClassDecl C;
		C.Specifiers = ParseSpecifiers();
		NoteMarkup(C.Specifiers.Line);
		if (!Cur().Is("class"))
			Fail(Cur().Line, "Expected 'class' after UCLASS(...)");
		C.Line = Cur().Line;
		++P;
		C.Name = ParseTypeName("class");
		if (Cur().Is(";"))
			Fail(C.Line, "UCLASS must be followed by the definition of class '" + C.Name + "', not a declaration");
		if (!Cur().Is(":"))
			Fail(C.Line, "Class '" + C.Name + "' must derive from UObject or another UCLASS");
		C.Base = ParseBase(C.Name, "class");
		Expect("{", ("to open class '" + C.Name + "'").c_str());
		ParseBody(true, C.Name, C.Line, C.Properties, &C.Functions, C.GeneratedBodyLine, C.GeneratedBodyEndLine);
		Expect(";", ("after the definition of class '" + C.Name + "'").c_str());
		H.Classes.push_back(std::move(C));
	}

	void ParseStruct()
	{
		FStructDecl S;
		S.Specifiers = ParseSpecifiers();
		NoteMarkup(S.Specifiers.Line);
		if (!Cur().Is("struct"))
			Fail(Cur().Line, "Expected 'struct' after USTRUCT(...)");
		S.Line = Cur().Line;
		++P;
		S.Name = ParseTypeName("struct");
		if (Cur().Is(";"))
			Fail(S.Line, "USTRUCT must be followed by the definition of struct '" + S.Name + "', not a declaration");
		if (Cur().Is(":"))
			S.Base = ParseBase(S.Name, "struct");
		Expect("{", ("to open struct '" + S.Name + "'").c_str());
		ParseBody(false, S.Name, S.Line, S.Properties, nullptr, S.GeneratedBodyLine, S.GeneratedBodyEndLine);
		Expect(";", ("after the definition of struct '" + S.Name + "'").c_str());
		H.Structs.push_back(std::move(S));
	}

	// The members up to and past the closing '}'.
	void ParseBody(bool bClass, const std::string& Name, int Line, std::vector<FPropertyDecl>& Properties,
	               std::vector<FFunctionDecl>* Functions, int& GeneratedLine, int& GeneratedEndLine)
	{
		EAccess Access = bClass ? EAccess::Private : EAccess::Public;
		bool bMemberSeen = false;
		while (!Cur().Is("}"))
		{
			if (AtEnd())
				Fail(Line, std::string(bClass ? "class '" : "struct '") + Name + "' is never closed");
			const FToken& Tok = Cur();
			if (Tok.Kind == ETokenKind::Directive)
			{
				HandleDirective(Tok);
				++P;
				continue;
			}
			if ((Tok.Is("public") || Tok.Is("protected") || Tok.Is("private")) && Ahead(1).Is(":"))
			{
				Access = Tok.Is("public")      ? EAccess::Public
				         : Tok.Is("protected") ? EAccess::Protected
				                               : EAccess::Private;
				P += 2;
				continue;
			}
			if (Tok.Is("GENERATED_BODY") || Tok.Is("GENERATED_USTRUCT_BODY"))
			{
				NoteMarkup(Tok.Line);
				if (GeneratedLine)
					Fail(Tok.Line, "a second GENERATED_BODY() in '" + Name + "'");
				if (!bClass && bMemberSeen)
					Fail(Tok.Line, "Expected a GENERATED_BODY() at the start of the struct '" + Name + "'");
				GeneratedLine = Tok.Line;
				++P;
				if (!Cur().Is("("))
					Fail(Tok.Line, "Expected '(' after GENERATED_BODY");
				SkipBalanced();
				GeneratedEndLine = T[P - 1].Line;
				if (Cur().Is(";"))
					++P;
				// The generated body ends in private: in a class, as the engine's does.
				if (bClass)
					Access = EAccess::Private;
				continue;
			}
			if (Tok.Is("GENERATED_UCLASS_BODY"))
				Fail(Tok.Line, "GENERATED_UCLASS_BODY() is not supported by this header tool: use GENERATED_BODY()");
			bMemberSeen = true;
			if (Tok.Is("UPROPERTY"))
			{
				Properties.push_back(ParseProperty(Access));
				continue;
			}
			if (Tok.Is("UFUNCTION"))
			{
				if (!Functions)
					Fail(Tok.Line, "USTRUCTs cannot contain UFUNCTIONs");
				Functions->push_back(ParseFunction(Access, Name));
				continue;
			}
			SkipMember();
		}
		++P;
		if (!GeneratedLine)
			Fail(Line, std::string("Expected a GENERATED_BODY() at the start of the ") +
			               (bClass ? "class '" : "struct '") + Name + "'");
	}

	// One member that carries no markup: up to its ';' or past its body.
	void SkipMember()
	{
		while (true)
		{
			const FToken& Tok = Cur();
			if (AtEnd())
				Fail(Tok.Line, "unexpected end of file in a class body");
			if (Tok.Kind == ETokenKind::Directive)
			{
				HandleDirective(Tok);
				++P;
				continue;
			}
			if (Tok.Is("}"))
				return;
			if (Tok.Is(";"))
			{
				++P;
				return;
			}
			if (Tok.Is("{"))
			{
				SkipBalanced();
				if (Cur().Is(";"))
					++P;
				return;
			}
			if (Tok.Is("(") || Tok.Is("["))
			{
				SkipBalanced();
				continue;
			}
			if (Tok.IsIdentifier())
				RefuseMarkup(Tok);
			++P;
		}
	}

	// ---- Properties ----

	FPropertyDecl ParseProperty(EAccess Access)
	{
		FPropertyDecl Prop;
		Prop.Access = Access;
		Prop.Specifiers = ParseSpecifiers();
		NoteMarkup(Prop.Specifiers.Line);
		Prop.Line = Cur().Line;
		while (Cur().Is("static") || Cur().Is("mutable") || Cur().Is("inline"))
		{
			if (Cur().Is("static"))
				Prop.bStatic = true;
			++P;
		}
		const size_t Begin = P;
		int Angles = 0;
		while (true)
		{
			const FToken& Tok = Cur();
			if (AtEnd() || Tok.Is("}"))
				Fail(Prop.Line, "UPROPERTY must be followed by a member variable declaration");
			if (Tok.IsIdentifier())
				RefuseMarkup(Tok);
			if (Tok.Is("<"))
				++Angles;
			else if (Tok.Is(">") && Angles > 0)
				--Angles;
			else if (Tok.Is("("))
				Fail(Tok.Line, "UPROPERTY must be followed by a member variable, not a function");
			else if (Angles == 0 &&
			         (Tok.Is(";") || Tok.Is("=") || Tok.Is("{") || Tok.Is(":") || Tok.Is("[") || Tok.Is(",")))
				break;
			++P;
		}
		const size_t NameAt = P - 1;
		if (P == Begin || !T[NameAt].IsIdentifier() || NameAt == Begin)
			Fail(Prop.Line, "Expected the type and name of the UPROPERTY member");
		Prop.Name = T[NameAt].Text;
		Prop.Type = ParseType(Begin, NameAt, Prop.Line);
		if (Cur().Is(","))
			Fail(Cur().Line, "one UPROPERTY declares one member; '" + Prop.Name + "' is followed by another");
		if (Cur().Is(":"))
		{
			Prop.bBitfield = true;
			while (!AtEnd() && !Cur().Is(";") && !Cur().Is("=") && !Cur().Is("{"))
				++P;
		}
		if (Cur().Is("["))
		{
			Prop.bArray = true;
			SkipBalanced();
		}
		if (Cur().Is("=") || Cur().Is("{"))
		{
			Prop.bHasInitializer = true;
			const bool bBraced = Cur().Is("{");
			++P;
			const size_t InitBegin = P;
			int Depth = 0;
			while (!AtEnd() && !(Depth == 0 && (Cur().Is(";") || (bBraced && Cur().Is("}")))))
			{
				if (Cur().Is("(") || Cur().Is("{") || Cur().Is("["))
					++Depth;
				else if (Cur().Is(")") || Cur().Is("}") || Cur().Is("]"))
					--Depth;
				++P;
			}
			for (size_t I = InitBegin; I < P; ++I)
				Prop.InitializerTokens.push_back(T[I].Text);
			if (bBraced)
				Expect("}", "to close the initializer");
		}
		Expect(";", ("after UPROPERTY member '" + Prop.Name + "'").c_str());
		return Prop;
	}

	// ---- Functions ----

	FFunctionDecl ParseFunction(EAccess Access, const std::string& ClassName)
	{
		FFunctionDecl F;
		F.Access = Access;
		F.Specifiers = ParseSpecifiers();
		NoteMarkup(F.Specifiers.Line);
		F.Line = Cur().Line;
		while (Cur().IsIdentifier())
		{
			const std::string& W = Cur().Text;
			if (W == "static")
				F.bStatic = true;
			else if (W == "friend")
				Fail(Cur().Line, "a UFUNCTION cannot be a friend declaration");
			else if (W == "template")
				Fail(Cur().Line, "a UFUNCTION cannot be a template");
			else if (!(W == "virtual" || W == "inline" || W == "FORCEINLINE" || W == "FORCENOINLINE" ||
			           W == "explicit" || W == "constexpr" || W.ends_with("_API")))
				break;
			++P;
		}
		const size_t Begin = P;
		int Angles = 0;
		while (!(Angles == 0 && Cur().Is("(")))
		{
			if (AtEnd() || Cur().Is(";") || Cur().Is("{") || Cur().Is("}"))
				Fail(F.Line, "UFUNCTION must be followed by a function declaration");
			if (Cur().Is("operator"))
				Fail(Cur().Line, "a UFUNCTION cannot be an operator");
			if (Cur().Is("~"))
				Fail(Cur().Line, "a UFUNCTION cannot be a destructor");
			if (Cur().IsIdentifier())
				RefuseMarkup(Cur());
			if (Cur().Is("<"))
				++Angles;
			else if (Cur().Is(">") && Angles > 0)
				--Angles;
			++P;
		}
		if (P == Begin || !T[P - 1].IsIdentifier())
			Fail(F.Line, "Expected the name of the UFUNCTION");
		F.Name = T[P - 1].Text;
		if (F.Name == ClassName || P - 1 == Begin)
			Fail(F.Line, F.Name == ClassName ? "a UFUNCTION cannot be a constructor"
			                                 : "Expected the return type of UFUNCTION '" + F.Name + "'");
		F.ReturnType = ParseType(Begin, P - 1, F.Line);
		ParseParams(F);
		// Trailers: const, override, final, noexcept, = 0 / default / delete.
		while (true)
		{
			if (AtEnd())
				Fail(F.Line, "unexpected end of file after UFUNCTION '" + F.Name + "'");
			if (Cur().Is(";"))
			{
				++P;
				break;
			}
			if (Cur().Is("{"))
			{
				SkipBalanced();
				if (Cur().Is(";"))
					++P;
				break;
			}
			if (Cur().Is("const"))
				F.bConst = true;
			else if (Cur().Is("(") || Cur().Is("["))
			{
				SkipBalanced();
				continue;
			}
			else if (Cur().Is("}"))
				Fail(Cur().Line, "Expected ';' after UFUNCTION '" + F.Name + "'");
			++P;
		}
		return F;
	}

	void ParseParams(FFunctionDecl& F)
	{
		Expect("(", "to open the parameters");
		if (Cur().Is("void") && Ahead(1).Is(")"))
			++P;
		while (!Cur().Is(")"))
		{
			FParamDecl Param;
			Param.Line = Cur().Line;
			if (Cur().Is("UPARAM"))
			{
				const FSpecifierList Specs = ParseSpecifiers();
				for (const FSpecifier& Item : Specs.Items)
				{
					if (EqualsIgnoringCase(Item.Key, "ref"))
						Param.bRefSpecifier = true;
					else if (!EqualsIgnoringCase(Item.Key, "DisplayName") && !EqualsIgnoringCase(Item.Key, "Required"))
						Fail(Item.Line, "Unknown UPARAM specifier '" + Item.Key + "'");
				}
			}
			const size_t Begin = P;
			int Depth = 0;
			while (!(Depth == 0 && (Cur().Is(",") || Cur().Is(")") || Cur().Is("="))))
			{
				if (AtEnd())
					Fail(F.Line, "the parameters of UFUNCTION '" + F.Name + "' are never closed");
				if (Cur().IsIdentifier())
					RefuseMarkup(Cur());
				if (Cur().Is("<") || Cur().Is("(") || Cur().Is("["))
					++Depth;
				else if (Cur().Is(">") || Cur().Is(")") || Cur().Is("]"))
					--Depth;
				++P;
			}
			const size_t Index = F.Params.size() + 1;
			if (P - Begin < 2 || !T[P - 1].IsIdentifier() || BuiltinTypeWords().count(T[P - 1].Text) ||
			    T[P - 2].Is("::"))
				Fail(Param.Line,
				     "Missing the name of parameter " + std::to_string(Index) + " of UFUNCTION '" + F.Name + "'");
			Param.Name = T[P - 1].Text;
			Param.Type = ParseType(Begin, P - 1, Param.Line);
			if (Cur().Is("="))
			{
				++P;
				Param.bHasDefault = true;
				const size_t DefaultBegin = P;
				Depth = 0;
				while (!(Depth == 0 && (Cur().Is(",") || Cur().Is(")"))))
				{
					if (AtEnd())
						Fail(F.Line, "the parameters of UFUNCTION '" + F.Name + "' are never closed");
					if (Cur().Is("(") || Cur().Is("{") || Cur().Is("["))
						++Depth;
					else if (Cur().Is(")") || Cur().Is("}") || Cur().Is("]"))
						--Depth;
					Param.DefaultTokens.push_back(Cur().Text);
					++P;
				}
				Param.DefaultSource = JoinTokens(T, DefaultBegin, P);
			}
			F.Params.push_back(std::move(Param));
			if (Cur().Is(","))
				++P;
		}
		++P;
	}

	// ---- Enums ----

	void ParseEnum()
	{
		FEnumDecl E;
		E.Specifiers = ParseSpecifiers();
		NoteMarkup(E.Specifiers.Line);
		if (Cur().Is("namespace"))
			Fail(Cur().Line, "namespaced enums (UENUM() namespace E { enum Type }) are not supported by this header "
			                 "tool: declare 'enum class E : uint8'");
		if (!Cur().Is("enum"))
			Fail(Cur().Line, "Expected 'enum' after UENUM(...)");
		E.Line = Cur().Line;
		++P;
		if (Cur().Is("class") || Cur().Is("struct"))
		{
			E.bScoped = true;
			++P;
		}
		if (!Cur().IsIdentifier())
			Fail(E.Line, "Expected the name of the enum");
		E.Name = Cur().Text;
		++P;
		if (Cur().Is(":"))
		{
			++P;
			const size_t Begin = P;
			while (!AtEnd() && !Cur().Is("{") && !Cur().Is(";"))
				++P;
			E.Underlying = JoinTokens(T, Begin, P);
		}
		if (Cur().Is(";"))
			Fail(E.Line, "UENUM must be followed by the definition of enum '" + E.Name + "', not a declaration");
		Expect("{", ("to open enum '" + E.Name + "'").c_str());
		while (!Cur().Is("}"))
		{
			if (Cur().Kind == ETokenKind::Directive)
			{
				HandleDirective(Cur());
				++P;
				continue;
			}
			if (!Cur().IsIdentifier())
				Fail(Cur().Line, "Expected a value of enum '" + E.Name + "', found '" + Cur().Text + "'");
			E.Values.push_back(Cur().Text);
			++P;
			if (Cur().Is("="))
			{
				++P;
				while (!AtEnd() && !Cur().Is(",") && !Cur().Is("}") && !Cur().Is("UMETA"))
				{
					if (Cur().Is("("))
						SkipBalanced();
					else
						++P;
				}
			}
			if (Cur().Is("UMETA"))
				ParseSpecifiers();
			if (Cur().Is(","))
				++P;
			else if (!Cur().Is("}"))
				Fail(Cur().Line, "Expected ',' or '}' in enum '" + E.Name + "', found '" + Cur().Text + "'");
		}
		++P;
		Expect(";", ("after the definition of enum '" + E.Name + "'").c_str());
		H.Enums.push_back(std::move(E));
	}

	// ---- Delegates ----

	void ParseDelegate()
	{
		const FToken& Macro = Cur();
		NoteMarkup(Macro.Line);
		static const char* const Counts[] = {
		    "",           "_OneParam",    "_TwoParams",   "_ThreeParams", "_FourParams", "_FiveParams",
		    "_SixParams", "_SevenParams", "_EightParams", "_NineParams"};
		const std::string Prefix = "DECLARE_DYNAMIC_MULTICAST_DELEGATE";
		int NumParams = -1;
		if (Macro.Text.starts_with(Prefix))
			for (int I = 0; I < 10; ++I)
				if (Macro.Text == Prefix + Counts[I])
					NumParams = I;
		if (NumParams < 0)
			Fail(Macro.Line, Macro.Text + " is not supported by this header tool: the host has dynamic multicast "
			                              "delegates only (DECLARE_DYNAMIC_MULTICAST_DELEGATE_*Params)");
		FDelegateDecl D;
		D.Line = Macro.Line;
		++P;
		Expect("(", ("after " + Macro.Text).c_str());
		std::vector<std::pair<size_t, size_t>> Args;
		size_t Begin = P;
		int Depth = 0;
		while (true)
		{
			if (AtEnd())
				Fail(Macro.Line, Macro.Text + "( is never closed");
			if (Cur().Is("<") || Cur().Is("("))
				++Depth;
			else if (Cur().Is(">") && Depth > 0)
				--Depth;
			else if (Cur().Is(")") && Depth > 0)
				--Depth;
			else if (Depth == 0 && (Cur().Is(",") || Cur().Is(")")))
			{
				Args.emplace_back(Begin, P);
				if (Cur().Is(")"))
					break;
				Begin = P + 1;
			}
			++P;
		}
		D.EndLine = Cur().Line;
		++P;
		if (Cur().Is(";"))
			++P;
		if (Args.size() != size_t(1 + 2 * NumParams))
			Fail(Macro.Line,
			     Macro.Text + " takes the delegate's name and " + std::to_string(NumParams) + " type and name pairs");
		if (Args[0].second - Args[0].first != 1 || !T[Args[0].first].IsIdentifier())
			Fail(Macro.Line, "Expected the delegate's name first in " + Macro.Text);
		D.Name = T[Args[0].first].Text;
		for (int I = 0; I < NumParams; ++I)
		{
			const auto [TypeBegin, TypeEnd] = Args[size_t(1 + 2 * I)];
			const auto [NameBegin, NameEnd] = Args[size_t(2 + 2 * I)];
			if (TypeBegin == TypeEnd || NameEnd - NameBegin != 1 || !T[NameBegin].IsIdentifier())
				Fail(T[TypeBegin].Line,
				     "parameter " + std::to_string(I + 1) + " of delegate '" + D.Name + "' needs a type and a name");
			D.Params.push_back({ParseType(TypeBegin, TypeEnd, T[TypeBegin].Line), T[NameBegin].Text});
		}
		H.Delegates.push_back(std::move(D));
	}

	// ---- The generated include ----

	void CheckGeneratedInclude()
	{
		const std::string Own = H.Stem + ".generated.h";
		const FIncludeDecl* Generated = nullptr;
		for (const FIncludeDecl& Include : H.Includes)
		{
			const std::string Name = std::filesystem::path(Include.Path).filename().string();
			if (!Name.ends_with(".generated.h"))
			{
				if (Generated)
					Fail(Include.Line, "#include found after .generated.h file - the .generated.h file should always "
					                   "be the last #include in a header");
				continue;
			}
			if (!H.IsReflected())
				Fail(Include.Line, "includes '" + Name + "' but declares no reflected types");
			if (Name != Own)
				Fail(Include.Line,
				     "includes '" + Name + "': a header includes only its own generated header, '" + Own + "'");
			if (Generated)
				Fail(Include.Line, "'" + Own + "' is included twice");
			Generated = &Include;
		}
		if (!H.IsReflected())
			return;
		if (!Generated)
			Fail(H.FirstMarkupLine, "Expected an include at the top of the header: '#include \"" + Own + "\"'");
		if (Generated->Line > H.FirstMarkupLine)
			Fail(Generated->Line, "'#include \"" + Own + "\"' must come before the first reflected declaration (line " +
			                          std::to_string(H.FirstMarkupLine) + ")");
	}

	const std::vector<FToken>& T;
	FHeaderDecl& H;
	size_t P = 0;
	std::vector<FCondition> Conditions;
};
} // namespace

bool ParseHeader(const std::string& Path, std::string_view Text, FHeaderDecl& Out, FDiagnostic& Error)
{
	Out = FHeaderDecl();
	Out.Path = Path;
	Out.Stem = std::filesystem::path(Path).stem().string();
	std::vector<FToken> Tokens;
	FLexError LexError;
	if (!TokenizeHeader(Text, Tokens, LexError))
	{
		Error = {Path, LexError.Line, LexError.Message};
		return false;
	}
	try
	{
		FParser Parser(Tokens, Out);
		Parser.ParseFile();
	}
	catch (const FParseFailure& Failure)
	{
		Error = {Path, Failure.Line, Failure.Message};
		return false;
	}
	return true;
}
} // namespace KelHeaderTool
