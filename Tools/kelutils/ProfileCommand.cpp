// kelutils profile: the motion mapping profiles (KelMotionProfile.h).
//   profile list                       the shipped profiles' names
//   profile show <profile>             a profile in its JSON form
//   profile check <profile> <target>   the binding report against a target
// <profile> is a shipped profile's name (exact case) or a JSON file of the
// profile form. <target> is a glTF (.gltf or .glb: the bones are the first
// skin's joint node names, the curves every mesh's extras.targetNames, as
// kelutils export writes them) or a names list: a text file of one bone
// name a line, and after a line "curves:" one curve name a line ('#'
// starts a comment). check prints every finding as the player's binding
// logs it and a last line "bound" or "not bound (...)"; --json prints the
// report as one JSON object instead. Exit code 1 when the profile or the
// target cannot be read, or the binding fails (the rule refused a missing
// name, or a name is mapped twice).
#include "CommandErrors.h"
#include "KelUtilsCommand.h"
#include "MotionFiles.h"

#include "Dom/JsonObject.h"
#include "KelMotionProfile.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "UObject/StrongObjectPtr.h"

#include <cstring>
#include <iostream>
#include <string>

namespace
{
const char* const Command = "profile";

bool EndsWith(const std::string& S, const char* Suffix)
{
	const size_t N = std::strlen(Suffix);
	return S.size() >= N && S.compare(S.size() - N, N, Suffix) == 0;
}

// A shipped profile by name, else a profile file; null with Error.
UKelMotionProfile* LoadProfile(const std::string& Spec, std::string& Error)
{
	for (const FString& Name : UKelMotionProfile::GetShippedNames())
		if (Name.Equals(FString::FromUtf8(Spec), ESearchCase::CaseSensitive))
			return UKelMotionProfile::MakeShipped(Name);
	std::string Text, ReadError;
	if (!KelMotionView::ReadWholeFile(Spec, Text, ReadError))
	{
		Error = Spec + ": neither a shipped profile (kelutils profile list) nor a readable file";
		return nullptr;
	}
	FString Why;
	UKelMotionProfile* Profile = UKelMotionProfile::FromJson(FString::FromUtf8(Text), Why);
	if (!Profile)
		Error = Spec + ": " + Why.ToUtf8();
	return Profile;
}

// The JSON text of a glTF: the file itself, or a .glb's first chunk.
bool GltfJson(const std::string& Bytes, bool bBinary, std::string& Json, std::string& Error)
{
	if (!bBinary)
	{
		Json = Bytes;
		return true;
	}
	auto U32 = [&](size_t At)
	{
		return uint32_t(uint8_t(Bytes[At])) | (uint32_t(uint8_t(Bytes[At + 1])) << 8) |
		       (uint32_t(uint8_t(Bytes[At + 2])) << 16) | (uint32_t(uint8_t(Bytes[At + 3])) << 24);
	};
	if (Bytes.size() < 20 || Bytes.compare(0, 4, "glTF") != 0 || Bytes.compare(16, 4, "JSON") != 0 ||
	    20 + size_t(U32(12)) > Bytes.size())
	{
		Error = "not a binary glTF with a JSON chunk";
		return false;
	}
	Json = Bytes.substr(20, U32(12));
	return true;
}

bool ReadGltfTarget(const std::string& Bytes, bool bBinary, FKelMotionTarget& Target, std::string& Error)
{
	std::string Json;
	if (!GltfJson(Bytes, bBinary, Json, Error))
		return false;
	TSharedPtr<FJsonObject> Root;
	if (!FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(FString::FromUtf8(Json)), Root) ||
	    !Root.IsValid())
	{
		Error = "the glTF's JSON does not read";
		return false;
	}
	const TArray<TSharedPtr<FJsonValue>>* Nodes = nullptr;
	const TArray<TSharedPtr<FJsonValue>>* Skins = nullptr;
	Root->TryGetArrayField(TEXT("nodes"), Nodes);
	if (Root->TryGetArrayField(TEXT("skins"), Skins) && Nodes && Skins->Num() > 0)
	{
		const TArray<TSharedPtr<FJsonValue>>* Joints = nullptr;
		if ((*Skins)[0]->AsObject().IsValid() && (*Skins)[0]->AsObject()->TryGetArrayField(TEXT("joints"), Joints))
		{
			for (const TSharedPtr<FJsonValue>& Joint : *Joints)
			{
				int32 Index = -1;
				FString Name;
				if (Joint->TryGetNumber(Index) && Nodes->IsValidIndex(Index) && (*Nodes)[Index]->AsObject().IsValid() &&
				    (*Nodes)[Index]->AsObject()->TryGetStringField(TEXT("name"), Name))
					Target.BoneNames.Add(Name);
			}
		}
	}
	const TArray<TSharedPtr<FJsonValue>>* Meshes = nullptr;
	if (Root->TryGetArrayField(TEXT("meshes"), Meshes))
	{
		for (const TSharedPtr<FJsonValue>& Mesh : *Meshes)
		{
			const TSharedPtr<FJsonObject>* Extras = nullptr;
			const TArray<TSharedPtr<FJsonValue>>* Names = nullptr;
			if (Mesh->AsObject().IsValid() && Mesh->AsObject()->TryGetObjectField(TEXT("extras"), Extras) &&
			    (*Extras)->TryGetArrayField(TEXT("targetNames"), Names))
				for (const TSharedPtr<FJsonValue>& Name : *Names)
				{
					FString Text;
					if (Name->TryGetString(Text))
						Target.CurveNames.AddUnique(Text);
				}
		}
	}
	if (Target.BoneNames.IsEmpty() && Target.CurveNames.IsEmpty())
	{
		Error = "the glTF has neither skin joints nor morph target names";
		return false;
	}
	return true;
}

void ReadNamesList(const std::string& Text, FKelMotionTarget& Target)
{
	std::istringstream In(Text);
	std::string Line;
	bool bCurves = false;
	while (std::getline(In, Line))
	{
		const size_t Hash = Line.find('#');
		if (Hash != std::string::npos)
			Line.resize(Hash);
		const size_t First = Line.find_first_not_of(" \t\r");
		if (First == std::string::npos)
			continue;
		Line = Line.substr(First, Line.find_last_not_of(" \t\r") - First + 1);
		if (Line == "curves:")
		{
			bCurves = true;
			continue;
		}
		(bCurves ? Target.CurveNames : Target.BoneNames).Add(FString::FromUtf8(Line));
	}
}

TArray<TSharedPtr<FJsonValue>> Strings(const TArray<FString>& Values)
{
	TArray<TSharedPtr<FJsonValue>> Out;
	for (const FString& Value : Values)
		Out.Add(MakeShared<FJsonValueString>(Value));
	return Out;
}

std::string ReportJson(const FKelMotionBindReport& Report)
{
	TSharedRef<FJsonObject> Root = MakeShared<FJsonObject>();
	Root->SetBoolField(TEXT("bound"), Report.bBound);
	Root->SetArrayField(TEXT("missingBones"), Strings(Report.MissingBones));
	Root->SetArrayField(TEXT("missingCurves"), Strings(Report.MissingCurves));
	Root->SetArrayField(TEXT("unmappedBones"), Strings(Report.UnmappedBones));
	Root->SetArrayField(TEXT("unmappedCurves"), Strings(Report.UnmappedCurves));
	Root->SetArrayField(TEXT("mappedTwice"), Strings(Report.MappedTwice));
	Root->SetArrayField(TEXT("unknownSources"), Strings(Report.UnknownSources));
	Root->SetArrayField(TEXT("lines"), Strings(Report.Lines));
	FString Out;
	FJsonSerializer::Serialize(Root, TJsonWriterFactory<>::Create(&Out));
	return Out.ToUtf8() + "\n";
}

class FProfileCommand final : public FKelUtilsCommand
{
public:
	CLI::App* Setup(CLI::App& App) override
	{
		CLI::App* Sub = App.add_subcommand("profile", "Lists, shows and checks the motion mapping profiles");
		Sub->require_subcommand(1);
		List = Sub->add_subcommand("list", "The shipped profiles' names");
		Show = Sub->add_subcommand("show", "A profile in its JSON form");
		Show->add_option("profile", ProfileSpec, "A shipped profile's name or a profile JSON file")->required();
		Check = Sub->add_subcommand("check", "The binding report of a profile against a target");
		Check->add_option("profile", ProfileSpec, "A shipped profile's name or a profile JSON file")->required();
		Check->add_option("target", TargetPath, "A glTF (.gltf, .glb) or a names list (bones, then 'curves:')")
		    ->required();
		Check->add_flag("--json", bJson, "The report as one JSON object");
		return Sub;
	}

	int Run() override
	{
		if (!LoadKelUtilsModule(Command))
			return 1;
		if (List->parsed())
		{
			for (const FString& Name : UKelMotionProfile::GetShippedNames())
				std::cout << Name.ToUtf8() << "\n";
			return 0;
		}
		std::string Error;
		TStrongObjectPtr<UKelMotionProfile> Profile(LoadProfile(ProfileSpec, Error));
		if (!Profile)
		{
			PrintCommandError(Command, Error);
			return 1;
		}
		if (Show->parsed())
		{
			std::cout << Profile->ToJson().ToUtf8() << "\n";
			return 0;
		}
		std::string Bytes, ReadError;
		if (!KelMotionView::ReadWholeFile(TargetPath, Bytes, ReadError))
		{
			PrintCommandError(Command, TargetPath + ": cannot be read");
			return 1;
		}
		FKelMotionTarget Target;
		const bool bGlb = EndsWith(TargetPath, ".glb");
		if (bGlb || EndsWith(TargetPath, ".gltf"))
		{
			if (!ReadGltfTarget(Bytes, bGlb, Target, Error))
			{
				PrintCommandError(Command, TargetPath + ": " + Error);
				return 1;
			}
		}
		else
			ReadNamesList(Bytes, Target);
		FKelMotionBinding Binding;
		const FKelMotionBindReport Report = Profile->Check(Target, Binding);
		if (bJson)
			std::cout << ReportJson(Report);
		else
		{
			for (const FString& Line : Report.Lines)
				std::cout << Line.ToUtf8() << "\n";
			std::cout << (Report.bBound ? std::string("bound")
			                            : std::string("not bound (") +
			                                  (Report.MappedTwice.IsEmpty() ? "the rule refuses missing names"
			                                                                : "a name is mapped twice") +
			                                  ")")
			          << "\n";
		}
		std::cout << std::flush;
		if (!Report.bBound)
			PrintCommandError(Command, "the profile does not bind to " + TargetPath);
		return Report.bBound ? 0 : 1;
	}

private:
	CLI::App* List = nullptr;
	CLI::App* Show = nullptr;
	CLI::App* Check = nullptr;
	std::string ProfileSpec;
	std::string TargetPath;
	bool bJson = false;
};
} // namespace

std::unique_ptr<FKelUtilsCommand> MakeProfileCommand()
{
	return std::make_unique<FProfileCommand>();
}
