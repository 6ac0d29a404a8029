// kelutils call <Function> [name=value ...]: one static library function;
// its outputs as one JSON object on stdout (ReturnValue, then every out and
// ref parameter by name). A value "@path" is read from the file at path,
// "@-" from standard input ("@@..." stands for a literal "@..."). Parameters
// left out take their default, or their type's zero value; a ref parameter
// must be given. A function or parameter that does not exist, a value that
// does not parse and the like are command-line faults (exit code 2, with
// the nearest name when one is near); a file that cannot be read exit 1.
//
// The motion parse functions (ParseJsonToBodydata, ...) say nothing when
// their document does not parse: they leave an empty record. call checks
// their jsonStr with the form that tells (KelMotionParse.h's Try...
// functions) and then, after the outputs, says why on stderr, with the
// place where a text stops being JSON, and exits 1.
#include "CommandErrors.h"
#include "KelUtilsCommand.h"
#include "StandardInput.h"
#include "Suggest.h"
#include "SurfaceText.h"

#include "JsonFault.h"
#include "KelBodyData.h"
#include "KelFaceData.h"
#include "KelMotionParse.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace
{
// "Name", "Class.Name" or "Class::Name"; Name alone must be unique among
// the static functions of every class.
const FScriptFunction* FindStaticFunction(const std::string& Wanted, std::string& Error)
{
	const FScriptRegistry& Registry = FScriptRegistry::Get();
	std::string ClassName;
	std::string Name = Wanted;
	if (const size_t Colons = Wanted.find("::"); Colons != std::string::npos)
	{
		ClassName = Wanted.substr(0, Colons);
		Name = Wanted.substr(Colons + 2);
	}
	else if (const size_t Dot = Wanted.find('.'); Dot != std::string::npos)
	{
		ClassName = Wanted.substr(0, Dot);
		Name = Wanted.substr(Dot + 1);
	}
	TArray<const FScriptFunction*> Found;
	for (const FScriptClass* Class : Registry.GetClasses())
	{
		if (!ClassName.empty() && Class->Name != FString::FromUtf8(ClassName) &&
		    Class->ScriptAlias != FString::FromUtf8(ClassName))
			continue;
		if (const FScriptFunction* Function = Class->FindFunction(FString::FromUtf8(Name)))
			Found.Add(Function);
	}
	if (Found.Num() == 1 && Found[0]->bStatic)
		return Found[0];
	if (Found.Num() == 1)
		Error = Wanted + " is a method of " + Found[0]->Class->Name.ToUtf8() + ", not a static function";
	else if (Found.IsEmpty())
	{
		std::vector<std::string> Names;
		for (const FScriptClass* Class : Registry.GetClasses())
			for (const auto& Function : Class->Functions)
				if (Function->bStatic)
					Names.push_back(Function->Name.ToUtf8());
		const std::string Nearest = NearestChoice(Name, Names);
		Error = "no script function named " + Wanted + (Nearest.empty() ? "" : "; did you mean '" + Nearest + "'?");
	}
	else
		Error = Wanted + " names functions of several classes; write Class.Name";
	return nullptr;
}

// The parse functions whose failure leaves only an empty record, each with
// the form of it that tells: true, or false with Error.
using FTellingParse = bool (*)(const FString& Text, FString& Error);
struct FDocumentReader
{
	const char* Function;
	FTellingParse Parse;
};
const FDocumentReader DocumentReaders[] = {
    {"ParseJsonToBodydata",
     [](const FString& Text, FString& Error)
     {
	     FKelBodyData Body;
	     return KelMotion::TryParseJsonToBodydata(Text, Body, Error);
     }},
    {"ParseJsonToBodydataRecommend",
     [](const FString& Text, FString& Error)
     {
	     FKelBodyData Body;
	     float Seconds = 0.0f;
	     return KelMotion::TryParseJsonToBodydataRecommend(Text, Body, Seconds, Error);
     }},
    {"ParseJsonToFacedata",
     [](const FString& Text, FString& Error)
     {
	     FKelFaceData Face;
	     return KelMotion::TryParseJsonToFacedata(Text, Face, Error);
     }},
    {"ParseJsonToFacedataRecommend",
     [](const FString& Text, FString& Error)
     {
	     FKelFaceData Face;
	     float Seconds = 0.0f;
	     return KelMotion::TryParseJsonToFacedataRecommend(Text, Face, Seconds, Error);
     }},
    {"ParseJsonToFacedataV2Response",
     [](const FString& Text, FString& Error)
     {
	     FKelFaceData Face;
	     float Seconds = 0.0f;
	     return KelMotion::TryParseJsonToFacedataV2Response(Text, Face, Seconds, Error);
     }},
    {"ParseJsonToFaceControlRigData",
     [](const FString& Text, FString& Error)
     {
	     FKelFaceData Face;
	     return KelMotion::TryParseJsonToFaceControlRigData(Text, Face, Error);
     }},
};

// Why Document did not parse for Function ("" when it did, or Function is
// no motion parse function).
std::string WhyNotParsed(const FScriptFunction& Function, const FString& Document)
{
	for (const FDocumentReader& Reader : DocumentReaders)
	{
		if (Function.Name != FString::FromUtf8(Reader.Function))
			continue;
		FString Error;
		if (Reader.Parse(Document, Error))
			return "";
		std::string Why = Function.Name.ToUtf8() + ": the document did not parse: " + Error.ToUtf8();
		const KelMotionView::FJsonFault Fault = KelMotionView::FindJsonFault(Document.ToUtf8());
		if (Fault.bFound)
			Why += " (not JSON " + KelMotionView::DescribeJsonFault(Fault) + ")";
		return Why;
	}
	return "";
}

bool ReadValueText(const std::string& Text, FStandardInput& Stdin, FString& Out, std::string& Error)
{
	if (Text == std::string("@") + StandardInputName)
	{
		if (!Stdin.Read(Error))
			return false;
		Out = FString::FromUtf8(Stdin.Bytes());
		return true;
	}
	if (Text.size() >= 2 && Text[0] == '@' && Text[1] == '@')
	{
		Out = FString::FromUtf8(Text.substr(1));
		return true;
	}
	if (Text.empty() || Text[0] != '@')
	{
		Out = FString::FromUtf8(Text);
		return true;
	}
	std::ifstream File(Text.substr(1), std::ios::binary);
	if (!File)
	{
		Error = "cannot read " + Text.substr(1);
		return false;
	}
	const std::string Bytes((std::istreambuf_iterator<char>(File)), std::istreambuf_iterator<char>());
	Out = FString::FromUtf8(Bytes);
	return true;
}

class FCallCommand final : public FKelUtilsCommand
{
public:
	CLI::App* Setup(CLI::App& App) override
	{
		CLI::App* Sub = App.add_subcommand("call", "Calls one static library function and prints its outputs as JSON");
		Sub->add_option("function", FunctionName, "Function name (or Class.Name)")->required();
		Sub->add_option("args", Args, "Parameters as name=value; @file reads a value from a file");
		return Sub;
	}

	int Run() override
	{
		std::string Error;
		const int Code = Call(Error);
		if (Code == 0)
			return 0;
		PrintCommandError("call", Error);
		if (Code == Usage)
			std::fprintf(stderr, "Run 'kelutils list' for the functions and their parameters.\n");
		return Code;
	}

private:
	static constexpr int Usage = 2;
	static constexpr int Failed = 1;

	// 0, or Usage or Failed with Error set.
	int Call(std::string& Error)
	{
		const FScriptFunction* Function = FindStaticFunction(FunctionName, Error);
		if (!Function)
			return Usage;
		TArray<FScriptValue> Frame = Function->MakeDefaultFrame();
		std::vector<bool> Given(size_t(Function->Params.Num()), false);
		for (const std::string& Arg : Args)
		{
			const size_t Equals = Arg.find('=');
			if (Equals == std::string::npos || Equals == 0)
			{
				Error = "'" + Arg + "' is not name=value";
				return Usage;
			}
			const std::string Name = Arg.substr(0, Equals);
			const int32 Index = Function->FindParam(FString::FromUtf8(Name));
			if (Index == INDEX_NONE)
			{
				std::vector<std::string> Names;
				for (const FScriptParam& P : Function->Params)
					Names.push_back(P.Name.ToUtf8());
				const std::string Nearest = NearestChoice(Name, Names);
				Error = Function->Name.ToUtf8() + " has no parameter " + Name +
				        (Nearest.empty() ? "" : " (did you mean '" + Nearest + "'?)") + "; it takes " +
				        DescribeSignature(*Function);
				return Usage;
			}
			const FScriptParam& Param = Function->Params[Index];
			if (Param.Direction == EScriptParamDirection::Out)
			{
				Error = Name + " is an out parameter: it is printed, not given";
				return Usage;
			}
			FString Text;
			if (!ReadValueText(Arg.substr(Equals + 1), Stdin, Text, Error))
				return Failed;
			FString ParseError;
			if (!ParseScriptArgument(Param.Type, Text, Frame[Index], ParseError))
			{
				Error = Name + ": " + ParseError.ToUtf8();
				return Usage;
			}
			Given[size_t(Index)] = true;
			if (Name == "jsonStr")
				Document = Text;
		}
		for (int32 I = 0; I < Function->Params.Num(); ++I)
			if (Function->Params[I].Direction == EScriptParamDirection::Ref && !Given[size_t(I)])
			{
				Error = "ref parameter " + Function->Params[I].Name.ToUtf8() + " must be given";
				return Usage;
			}

		FScriptValue Result;
		Function->Call(nullptr, Frame, Result);
		const std::string NotParsed = WhyNotParsed(*Function, Document);

		FJsonText Out;
		Out.BeginObject();
		if (!Function->ReturnType.IsVoid())
		{
			Out.Key("ReturnValue");
			WriteScriptValue(Out, Result, Function->ReturnType);
		}
		for (int32 I = 0; I < Function->Params.Num(); ++I)
			if (Function->Params[I].Direction != EScriptParamDirection::In)
			{
				Out.Key(Function->Params[I].Name);
				WriteScriptValue(Out, Frame[I], Function->Params[I].Type);
			}
		Out.EndObject();
		std::fputs(Out.GetText().c_str(), stdout);
		std::fputc('\n', stdout);
		if (!NotParsed.empty())
		{
			Error = NotParsed;
			return Failed;
		}
		return 0;
	}

	std::string FunctionName;
	std::vector<std::string> Args;
	FStandardInput Stdin;
	// The jsonStr given (a motion parse function's document).
	FString Document;
};
} // namespace

std::unique_ptr<FKelUtilsCommand> MakeCallCommand()
{
	return std::make_unique<FCallCommand>();
}
