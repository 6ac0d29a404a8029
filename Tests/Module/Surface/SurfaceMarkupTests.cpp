// The markup of the module's public headers against the surface kelutils
// prints: every UFUNCTION, read here from the header text without the header
// tool, is listed by "kelutils list --json" with its class, category, static
// flag, result, parameters (names, types, directions and defaults, in order)
// and metadata, and nothing else is listed.
#include "Dom/JsonObject.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
struct FParam
{
	std::string Name;
	std::string Type;
	std::string Direction;
	bool bHasDefault = false;
	std::string Default;

	bool operator==(const FParam&) const = default;
};

struct FFunction
{
	std::string Class;
	std::string Name;
	std::string Category;
	bool bStatic = false;
	std::string Returns; // "void" for none
	std::vector<FParam> Params;
	std::map<std::string, std::string> Metadata;
};

void PrintTo(const FParam& P, std::ostream* Out)
{
	*Out << P.Direction << " " << P.Type << " " << P.Name << (P.bHasDefault ? " = " + P.Default : "");
}

// ---- The header text, read on its own ----

std::string Trim(const std::string& S)
{
	const size_t First = S.find_first_not_of(" \t\n");
	const size_t Last = S.find_last_not_of(" \t\n");
	return First == std::string::npos ? std::string() : S.substr(First, Last - First + 1);
}

bool StartsWith(const std::string& S, const std::string& Prefix)
{
	return S.compare(0, Prefix.size(), Prefix) == 0;
}

// The text without comments; string literals kept.
std::string WithoutComments(const std::string& Text)
{
	std::string Out;
	for (size_t I = 0; I < Text.size(); ++I)
	{
		if (Text[I] == '"')
		{
			const size_t End = Text.find('"', I + 1);
			Out += Text.substr(I, End - I + 1);
			I = End;
		}
		else if (Text.compare(I, 2, "//") == 0)
			I = Text.find('\n', I) - 1;
		else if (Text.compare(I, 2, "/*") == 0)
			I = Text.find("*/", I) + 1;
		else
			Out += Text[I];
	}
	return Out;
}

// The text between the '(' at Open and its ')'.
std::string Parenthesised(const std::string& Text, size_t Open, size_t* CloseOut = nullptr)
{
	int Depth = 0;
	for (size_t I = Open; I < Text.size(); ++I)
	{
		if (Text[I] == '(')
			++Depth;
		else if (Text[I] == ')' && --Depth == 0)
		{
			if (CloseOut)
				*CloseOut = I;
			return Text.substr(Open + 1, I - Open - 1);
		}
	}
	return std::string();
}

// Top-level items of a comma-separated list.
std::vector<std::string> SplitList(const std::string& List)
{
	std::vector<std::string> Items;
	std::string Item;
	int Depth = 0;
	bool bQuoted = false;
	for (const char C : List)
	{
		if (C == '"')
			bQuoted = !bQuoted;
		if (!bQuoted && (C == '(' || C == '<'))
			++Depth;
		if (!bQuoted && (C == ')' || C == '>'))
			--Depth;
		if (!bQuoted && Depth == 0 && C == ',')
		{
			Items.push_back(Trim(Item));
			Item.clear();
		}
		else
			Item += C;
	}
	if (!Trim(Item).empty())
		Items.push_back(Trim(Item));
	return Items;
}

// "Key = "Value"" or "Key" -> Key and Value.
std::pair<std::string, std::string> KeyValue(const std::string& Item)
{
	const size_t Equals = Item.find('=');
	if (Equals == std::string::npos)
		return {Trim(Item), ""};
	std::string Value = Trim(Item.substr(Equals + 1));
	if (Value.size() >= 2 && Value.front() == '"')
		Value = Value.substr(1, Value.size() - 2);
	return {Trim(Item.substr(0, Equals)), Value};
}

// "const FString&" -> "FString", as the surface names types.
std::string TypeName(std::string Type)
{
	if (StartsWith(Type, "const "))
		Type = Type.substr(6);
	std::string Out;
	for (const char C : Type)
		if (C != '&' && C != '*' && C != ' ')
			Out += C;
	return Out;
}

std::string EditorDefault(std::string Text)
{
	Text = Trim(Text);
	if (StartsWith(Text, "TEXT(\""))
		return Text.substr(6, Text.size() - 8);
	return Text;
}

FParam ReadParam(std::string Text)
{
	FParam P;
	const bool bRef = StartsWith(Text, "UPARAM(ref)");
	if (bRef)
		Text = Trim(Text.substr(11));
	const size_t Equals = Text.find('=');
	if (Equals != std::string::npos)
	{
		P.bHasDefault = true;
		P.Default = EditorDefault(Text.substr(Equals + 1));
		Text = Trim(Text.substr(0, Equals));
	}
	size_t NameStart = Text.size();
	while (NameStart > 0 &&
	       (std::isalnum(static_cast<unsigned char>(Text[NameStart - 1])) || Text[NameStart - 1] == '_'))
		--NameStart;
	P.Name = Text.substr(NameStart);
	const std::string Type = Trim(Text.substr(0, NameStart));
	const bool bWritten = Type.find('&') != std::string::npos && !StartsWith(Type, "const ");
	P.Direction = !bWritten ? "in" : bRef ? "ref" : "out";
	P.Type = TypeName(Type);
	return P;
}

// Every script-visible UFUNCTION of one header, in the class that follows
// the last UCLASS.
void ReadHeader(const std::string& Path, std::vector<FFunction>& Out, std::map<std::string, std::string>& ScriptNames)
{
	const std::string Text = WithoutComments(KelTest::ReadFileBytes(Path));
	std::string Class;
	size_t At = 0;
	while (true)
	{
		const size_t NextClass = Text.find("UCLASS(", At);
		const size_t NextFunction = Text.find("UFUNCTION(", At);
		if (NextClass == std::string::npos && NextFunction == std::string::npos)
			break;
		if (NextClass < NextFunction)
		{
			size_t Close = 0;
			std::string ScriptName;
			for (const std::string& Item : SplitList(Parenthesised(Text, NextClass + 6, &Close)))
				if (StartsWith(Item, "meta"))
					for (const std::string& Meta : SplitList(Parenthesised(Item, Item.find('('))))
						if (KeyValue(Meta).first == "ScriptName")
							ScriptName = KeyValue(Meta).second;
			// "class KELUTILSTOOLS_API UName : public UBase": the last word before ':'.
			const size_t Keyword = Text.find("class ", Close);
			const std::string Words = Trim(Text.substr(Keyword + 6, Text.find_first_of(":{", Keyword) - Keyword - 6));
			Class = Words.substr(Words.rfind(' ') == std::string::npos ? 0 : Words.rfind(' ') + 1);
			if (!ScriptName.empty())
				ScriptNames[Class] = ScriptName;
			At = Close;
			continue;
		}
		FFunction F;
		F.Class = Class;
		size_t Close = 0;
		bool bScriptVisible = false;
		for (const std::string& Item : SplitList(Parenthesised(Text, NextFunction + 9, &Close)))
		{
			// A UFUNCTION without BlueprintCallable or BlueprintPure (a
			// delegate handler) is reflected but not shown to script.
			bScriptVisible |= Item == "BlueprintCallable" || Item == "BlueprintPure";
			if (StartsWith(Item, "meta"))
				for (const std::string& Meta : SplitList(Parenthesised(Item, Item.find('('))))
					F.Metadata.insert(KeyValue(Meta));
			else if (KeyValue(Item).first == "Category")
				F.Category = KeyValue(Item).second;
		}
		std::string Head = Trim(Text.substr(Close + 1, Text.find('(', Close + 1) - Close - 1));
		F.bStatic = StartsWith(Head, "static ");
		if (F.bStatic)
			Head = Trim(Head.substr(7));
		const size_t NameStart = Head.find_last_of(" *&") + 1;
		F.Name = Head.substr(NameStart);
		F.Returns = TypeName(Trim(Head.substr(0, NameStart)));
		size_t ParamsClose = 0;
		for (const std::string& Param : SplitList(Parenthesised(Text, Text.find('(', Close + 1), &ParamsClose)))
			F.Params.push_back(ReadParam(Param));
		if (bScriptVisible)
			Out.push_back(std::move(F));
		At = ParamsClose;
	}
}

// ---- The surface kelutils prints ----

std::string Utf8(const FString& S)
{
	return S.ToUtf8();
}

std::string RunListJson()
{
	KelTest::FScopedTempDir Dir;
	const std::string Command = std::string("'" KEL_BIN_DIR "/kelutils' list --json >'") + (Dir / "out") + "'";
	const int Status = std::system(Command.c_str());
	EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
	return KelTest::ReadFileBytes(Dir / "out");
}

std::string DefaultText(const FJsonValue& Value)
{
	if (Value.Type == EJson::Boolean)
		return Value.AsBool() ? "true" : "false";
	if (Value.Type == EJson::Number)
	{
		char Buffer[64];
		std::snprintf(Buffer, sizeof(Buffer), "%.15g", Value.AsNumber());
		return Buffer;
	}
	return Utf8(Value.AsString());
}

FFunction ReadListed(const FJsonObject& Json)
{
	FFunction F;
	F.Class = Utf8(Json.GetStringField(TEXT("class")));
	F.Name = Utf8(Json.GetStringField(TEXT("name")));
	F.Category = Utf8(Json.GetStringField(TEXT("category")));
	F.bStatic = Json.GetBoolField(TEXT("static"));
	const TSharedPtr<FJsonValue> Returns = Json.TryGetField(TEXT("returns"));
	F.Returns = Returns && !Returns->IsNull() ? Utf8(Returns->AsString()) : "void";
	for (const TSharedPtr<FJsonValue>& Item : Json.GetArrayField(TEXT("params")))
	{
		const FJsonObject& P = *Item->AsObject();
		FParam Param;
		Param.Name = Utf8(P.GetStringField(TEXT("name")));
		Param.Type = Utf8(P.GetStringField(TEXT("type")));
		Param.Direction = Utf8(P.GetStringField(TEXT("direction")));
		if (const TSharedPtr<FJsonValue> Default = P.TryGetField(TEXT("default")))
		{
			Param.bHasDefault = true;
			Param.Default = DefaultText(*Default);
		}
		F.Params.push_back(Param);
	}
	for (const auto& [Key, Value] : Json.GetObjectField(TEXT("metadata"))->Values)
		F.Metadata[Utf8(Key)] = Utf8(Value->AsString());
	return F;
}
} // namespace

TEST(SurfaceMarkupTest, EveryUFunctionOfTheHeadersIsListedAsItsMarkupSays)
{
	std::vector<FFunction> Marked;
	std::map<std::string, std::string> ScriptNames;
	for (const auto& Entry : std::filesystem::directory_iterator(KEL_MODULE_PUBLIC_DIR))
		if (Entry.path().extension() == ".h")
			ReadHeader(Entry.path().string(), Marked, ScriptNames);
	size_t NumLibrary = 0;
	for (const FFunction& F : Marked)
		NumLibrary += F.Class == "UKelDM_BpFuncLib";
	ASSERT_EQ(NumLibrary, 56u);

	TSharedPtr<FJsonObject> Surface;
	ASSERT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<UTF8CHAR>::Create(RunListJson()), Surface));
	std::map<std::string, FFunction> Listed;
	for (const TSharedPtr<FJsonValue>& Item : Surface->GetArrayField(TEXT("functions")))
	{
		FFunction F = ReadListed(*Item->AsObject());
		Listed[F.Class + "." + F.Name] = F;
	}

	std::set<std::string> MarkedIds;
	for (const FFunction& M : Marked)
	{
		const std::string Id = M.Class + "." + M.Name;
		SCOPED_TRACE(Id);
		MarkedIds.insert(Id);
		const auto Found = Listed.find(Id);
		ASSERT_NE(Found, Listed.end()) << "not listed";
		const FFunction& L = Found->second;
		EXPECT_EQ(L.Category, M.Category);
		EXPECT_EQ(L.bStatic, M.bStatic);
		EXPECT_EQ(L.Returns, M.Returns);
		EXPECT_EQ(L.Params, M.Params);
		EXPECT_EQ(L.Metadata, M.Metadata);
	}
	std::set<std::string> ListedIds;
	for (const auto& [Id, F] : Listed)
		ListedIds.insert(Id);
	EXPECT_EQ(ListedIds, MarkedIds);
	EXPECT_FALSE(ListedIds.count("UKelDM_BpFuncLib.GetCurTimestampInMicroSecond"));

	// The library's script name comes from its UCLASS meta.
	ASSERT_EQ(ScriptNames.count("UKelDM_BpFuncLib"), 1u);
	for (const TSharedPtr<FJsonValue>& Item : Surface->GetArrayField(TEXT("classes")))
	{
		if (Item->AsObject()->GetStringField(TEXT("name")) == FString(TEXT("UKelDM_BpFuncLib")))
		{
			EXPECT_EQ(Utf8(Item->AsObject()->GetStringField(TEXT("scriptName"))), ScriptNames["UKelDM_BpFuncLib"]);
		}
	}
}
