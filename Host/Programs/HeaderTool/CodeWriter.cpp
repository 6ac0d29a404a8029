#include "CodeWriter.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <set>

namespace KelHeaderTool
{
namespace
{
// A narrow C++ string literal of Text (UTF-8 bytes kept through octal escapes).
std::string Literal(std::string_view Text)
{
	std::string Out = "\"";
	for (const char C : Text)
	{
		const unsigned char U = static_cast<unsigned char>(C);
		if (C == '"' || C == '\\')
		{
			Out += '\\';
			Out += C;
		}
		else if (C == '\n')
			Out += "\\n";
		else if (C == '\t')
			Out += "\\t";
		else if (U < 0x20 || U >= 0x7F)
		{
			char Buffer[8];
			std::snprintf(Buffer, sizeof(Buffer), "\\%03o", unsigned(U));
			Out += Buffer;
		}
		else
			Out += C;
	}
	return Out + "\"";
}

std::string Upper(std::string_view Text)
{
	std::string Out;
	for (const char C : Text)
		Out += char(std::toupper(static_cast<unsigned char>(C)));
	return Out;
}

std::string Lower(std::string_view Text)
{
	std::string Out;
	for (const char C : Text)
		Out += char(std::tolower(static_cast<unsigned char>(C)));
	return Out;
}

std::string WithoutPrefix(const std::string& Name)
{
	return Name.size() > 1 ? Name.substr(1) : Name;
}

// ---- Registration function names (the engine's naming) ----

std::string EnumFunction(const std::string& Module, const FEnumDecl& E)
{
	return "Z_Construct_UEnum_" + Module + "_" + E.Name;
}
std::string StructFunction(const FStructDecl& S)
{
	return "Z_Construct_UScriptStruct_" + S.Name;
}
std::string StructStatics(const std::string& Name)
{
	return "Z_Construct_UScriptStruct_" + Name + "_Statics";
}
std::string DelegateFunction(const std::string& Module, const FDelegateDecl& D)
{
	return "Z_Construct_UDelegateFunction_" + Module + "_" + WithoutPrefix(D.Name) + "__DelegateSignature";
}
std::string ClassFunction(const FClassDecl& C)
{
	return "Z_Construct_UClass_" + C.Name;
}
std::string ClassMembersFunction(const FClassDecl& C)
{
	return "Z_Construct_UClass_" + C.Name + "_Members";
}
std::string ClassStatics(const std::string& Name)
{
	return "Z_Construct_UClass_" + Name + "_Statics";
}

const char* AccessName(EPropertyAccess Access)
{
	switch (Access)
	{
	case EPropertyAccess::ReadOnly:
		return "ReadOnly";
	case EPropertyAccess::ReadWrite:
		return "ReadWrite";
	case EPropertyAccess::Editable:
		return "Editable";
	case EPropertyAccess::Assignable:
		return "Assignable";
	case EPropertyAccess::None:
		break;
	}
	return "ReadOnly";
}

std::string OptionalLiteral(const std::optional<std::string>& Text)
{
	return Text ? Literal(*Text) : std::string("nullptr");
}

void CollectTypeNames(const FTypeRef& Type, std::set<std::string>& Out)
{
	Out.insert(Type.Name);
	for (const FTypeRef& Arg : Type.Args)
		CollectTypeNames(Arg, Out);
}

// Lines first..last (a macro whose arguments span lines).
std::vector<int> LinesOf(int First, int Last)
{
	std::vector<int> Lines;
	for (int Line = First; Line <= std::max(First, Last); ++Line)
		Lines.push_back(Line);
	return Lines;
}

class FWriter
{
public:
	FWriter(const FCodeWriterOptions& InOptions, const std::vector<FHeaderDecl>& InHeaders)
	    : Options(InOptions), Headers(InHeaders)
	{
		for (const FHeaderDecl& H : Headers)
		{
			for (const FEnumDecl& E : H.Enums)
				HeaderOfType[E.Name] = &H;
			for (const FStructDecl& S : H.Structs)
			{
				HeaderOfType[S.Name] = &H;
				StructsByName[S.Name] = &S;
			}
			for (const FClassDecl& C : H.Classes)
				HeaderOfType[C.Name] = &H;
			for (const FDelegateDecl& D : H.Delegates)
				HeaderOfType[D.Name] = &H;
		}
	}

	std::vector<FGeneratedFile> Run()
	{
		std::vector<FGeneratedFile> Files;
		for (const FHeaderDecl& H : Headers)
		{
			if (!H.IsReflected())
				continue;
			Files.push_back({H.Stem + ".generated.h", true, GeneratedHeader(H)});
			Files.push_back({H.Stem + ".gen.cpp", false, GeneratedSource(H)});
		}
		Files.push_back({Options.ModuleName + ".init.gen.cpp", false, InitSource()});
		return Files;
	}

private:
	// ---- <Stem>.generated.h ----

	std::string GeneratedHeader(const FHeaderDecl& H) const
	{
		const std::string Id = FileIdOf(H.Path, Options.Root);
		const std::string Guard = Upper(Options.ModuleName) + "_" + H.Stem + "_generated_h";
		std::string Out;
		Out += "// " + H.Stem + ".generated.h: what the reflection markup of " + H.Stem +
		       ".h expands to. Written by\n// the header tool from that header; do not edit.\n";
		Out += "#include \"UObject/ObjectMacros.h\"\n\n";
		Out += "#ifdef " + Guard + "\n";
		Out += "#error \"" + H.Stem + ".generated.h already included, missing '#pragma once' in " + H.Stem + ".h\"\n";
		Out += "#endif\n";
		Out += "#define " + Guard + "\n";
		for (const FEnumDecl& E : H.Enums)
		{
			Out += "\n// enum " + E.Name + "\n";
			Out += "#define FOREACH_ENUM_" + Upper(E.Name) + "(op)";
			for (const std::string& Value : E.Values)
				Out += " \\\n\top(" + E.Name + "::" + Value + ")";
			Out += "\n";
			Out += std::string("enum ") + (E.bScoped ? "class " : "") + E.Name + " : " + E.Underlying + ";\n";
		}
		for (const FDelegateDecl& D : H.Delegates)
		{
			// The engine's dynamic delegate declarations expand to these; the
			// host's do not need them.
			Out += "\n// delegate " + D.Name + "\n";
			for (const int Line : LinesOf(D.Line, D.EndLine))
				Out += "#define " + Id + "_" + std::to_string(Line) + "_DELEGATE\n";
		}
		for (const FStructDecl& S : H.Structs)
		{
			Out += "\n// struct " + S.Name + "\n";
			for (const int Line : LinesOf(S.GeneratedBodyLine, S.GeneratedBodyEndLine))
				Out += "#define " + Id + "_" + std::to_string(Line) + "_GENERATED_BODY \\\n\tfriend struct " +
				       StructStatics(S.Name) + ";\n";
		}
		for (const FClassDecl& C : H.Classes)
		{
			Out += "\n// class " + C.Name + "\n";
			for (const int Line : LinesOf(C.Specifiers.Line, C.Specifiers.EndLine))
				Out += "#define " + Id + "_" + std::to_string(Line) + "_PROLOG\n";
			for (const int Line : LinesOf(C.GeneratedBodyLine, C.GeneratedBodyEndLine))
			{
				Out += "#define " + Id + "_" + std::to_string(Line) + "_GENERATED_BODY \\\n";
				Out += "public: \\\n";
				Out += "\tusing Super = " + C.Base + "; \\\n";
				Out += "\tusing ThisClass = " + C.Name + "; \\\n";
				Out += "\tfriend struct " + ClassStatics(C.Name) + "; \\\n";
				Out += "private:\n";
			}
		}
		Out += "\n#undef CURRENT_FILE_ID\n";
		Out += "#define CURRENT_FILE_ID " + Id + "\n";
		return Out;
	}

	// ---- <Stem>.gen.cpp ----

	std::string GeneratedSource(const FHeaderDecl& H) const
	{
		std::string Out;
		Out += "// " + H.Stem + ".gen.cpp: the script registration of " + H.Stem +
		       ".h, from its reflection markup.\n// Written by the header tool; do not edit. " + Options.ModuleName +
		       ".init.gen.cpp calls these functions.\n";
		Out += "#include \"" + H.Stem + ".h\"\n";
		for (const std::string& Other : IncludedHeaders(H))
			Out += "#include \"" + Other + ".h\"\n";
		Out += "#include \"Harness/ScriptBinding.h\"\n";
		for (const FEnumDecl& E : H.Enums)
			Out += "\n" + EnumRegistration(E);
		for (const FStructDecl& S : H.Structs)
			if (S.Base.empty())
				Out += "\n" + StructRegistration(S);
		for (const FDelegateDecl& D : H.Delegates)
			Out += "\n" + DelegateRegistration(D);
		for (const FClassDecl& C : H.Classes)
			Out += "\n" + ClassRegistration(C);
		return Out;
	}

	// The other module headers that declare types this header's
	// declarations use (its own includes may only declare them ahead).
	std::vector<std::string> IncludedHeaders(const FHeaderDecl& H) const
	{
		std::set<std::string> Types;
		for (const FStructDecl& S : H.Structs)
			for (const FPropertyDecl& P : S.Properties)
				CollectTypeNames(P.Type, Types);
		for (const FDelegateDecl& D : H.Delegates)
			for (const FDelegateParam& P : D.Params)
				CollectTypeNames(P.Type, Types);
		for (const FClassDecl& C : H.Classes)
		{
			for (const FPropertyDecl& P : C.Properties)
				CollectTypeNames(P.Type, Types);
			for (const FFunctionDecl& F : C.Functions)
			{
				CollectTypeNames(F.ReturnType, Types);
				for (const FParamDecl& P : F.Params)
					CollectTypeNames(P.Type, Types);
			}
		}
		std::set<std::string> Stems;
		for (const std::string& Type : Types)
		{
			const auto Found = HeaderOfType.find(Type);
			if (Found != HeaderOfType.end() && Found->second != &H)
				Stems.insert(Found->second->Stem);
		}
		return {Stems.begin(), Stems.end()};
	}

	std::string EnumRegistration(const FEnumDecl& E) const
	{
		std::string Out = "void " + EnumFunction(Options.ModuleName, E) + "(FScriptRegistration& Reg)\n{\n";
		Out += "\tReg.Enum<" + E.Name + ">(" + Literal(E.Name) + ", {";
		for (size_t I = 0; I < E.Values.size(); ++I)
			Out += std::string(I ? ", " : "") + "{" + Literal(E.Values[I]) + ", " + E.Name + "::" + E.Values[I] + "}";
		Out += "}";
		if (!E.bBlueprintType)
			Out += ", /*bBlueprintType=*/false";
		Out += ");\n}\n";
		return Out;
	}

	std::string StructRegistration(const FStructDecl& S) const
	{
		std::string Out = "struct " + StructStatics(S.Name) + "\n{\n";
		Out += "\tstatic void Register(FScriptRegistration& Reg)\n\t{\n";
		Out += "\t\tReg.Struct<" + S.Name + ">(" + Literal(S.Name) +
		       (S.bBlueprintType ? "" : ", /*bBlueprintType=*/false") + ")";
		for (const FPropertyDecl& P : S.Properties)
			if (P.ScriptAccess != EPropertyAccess::None)
				Out += "\n\t\t    .Field(" + Literal(P.Name) + ", &" + S.Name + "::" + P.Name + ", " +
				       Literal(P.Category.value_or("")) + ")";
		Out += ";\n\t}\n};\n\n";
		Out += "void " + StructFunction(S) + "(FScriptRegistration& Reg)\n{\n\t" + StructStatics(S.Name) +
		       "::Register(Reg);\n}\n";
		return Out;
	}

	std::string DelegateRegistration(const FDelegateDecl& D) const
	{
		return "void " + DelegateFunction(Options.ModuleName, D) + "(FScriptRegistration& Reg)\n{\n\tReg.Event<" +
		       D.Name + ">();\n}\n";
	}

	static std::string ParamDescs(const FFunctionDecl& F)
	{
		std::string Out = "{";
		for (size_t I = 0; I < F.Params.size(); ++I)
		{
			const FParamDecl& P = F.Params[I];
			Out += I ? ", " : "";
			if (P.Direction == EParamDirection::Ref)
				Out += "{" + Literal(P.Name) + ", nullptr, true}";
			else if (P.bHasDefault)
				Out += "{" + Literal(P.Name) + ", " + Literal(P.DefaultText) + "}";
			else
				Out += "{" + Literal(P.Name) + "}";
		}
		return Out + "}";
	}

	std::string ClassRegistration(const FClassDecl& C) const
	{
		std::string Out = "struct " + ClassStatics(C.Name) + "\n{\n";
		Out += "\tstatic inline FScriptClass* Class = nullptr;\n\n";
		Out += "\tstatic void Register(FScriptRegistration& Reg)\n\t{\n";
		Out += "\t\tClass = &Reg.Class<" + C.Name + ">(" + Literal(C.Name) + ", " + Literal(C.Base) + ")";
		if (C.Category)
			Out += "\n\t\t             .Category(" + Literal(*C.Category) + ")";
		for (const auto& [Key, Value] : C.Metadata)
			Out += "\n\t\t             .Metadata(" + Literal(Key) + (Value.empty() ? "" : ", " + Literal(Value)) + ")";
		if (!C.ScriptName.empty())
			Out += "\n\t\t             .Alias(" + Literal(C.ScriptName) + ")";
		Out += "\n\t\t             .Get();\n\t}\n\n";

		Out += "\tstatic void RegisterMembers()\n\t{\n";
		Out += "\t\tTScriptClassBuilder<" + C.Name + "> Builder(*Class);\n";
		for (const FPropertyDecl& P : C.Properties)
			if (P.ScriptAccess != EPropertyAccess::None)
				Out += "\t\tBuilder.Property(" + Literal(P.Name) + ", &" + C.Name + "::" + P.Name +
				       ", EScriptPropertyAccess::" + AccessName(P.ScriptAccess) + ", " +
				       OptionalLiteral(P.DefaultText) + ", " + OptionalLiteral(P.Category) + ");\n";
		std::vector<const FFunctionDecl*> Functions;
		for (const FFunctionDecl& F : C.Functions)
			if (F.bScriptVisible)
				Functions.push_back(&F);
		std::stable_sort(Functions.begin(), Functions.end(),
		                 [](const FFunctionDecl* A, const FFunctionDecl* B)
		                 { return Lower(A->Name) < Lower(B->Name); });
		for (const FFunctionDecl* F : Functions)
		{
			const std::string Call = std::string("Builder.") + (F->bStatic ? "Static" : "Method") + "(" +
			                         Literal(F->Name) + ", &" + C.Name + "::" + F->Name + ", " + ParamDescs(*F) + ", " +
			                         OptionalLiteral(F->Category) + ")";
			if (F->Metadata.empty())
			{
				Out += "\t\t" + Call + ";\n";
				continue;
			}
			Out += "\t\t{\n\t\t\tFScriptFunction& Function = " + Call + ";\n";
			for (const auto& [Key, Value] : F->Metadata)
				Out += "\t\t\tFunction.Metadata.Add(FString(" + Literal(Key) + "), FString(" + Literal(Value) + "));\n";
			Out += "\t\t}\n";
		}
		Out += "\t}\n};\n\n";
		Out += "void " + ClassFunction(C) + "(FScriptRegistration& Reg)\n{\n\t" + ClassStatics(C.Name) +
		       "::Register(Reg);\n}\n\n";
		Out += "void " + ClassMembersFunction(C) + "()\n{\n\t" + ClassStatics(C.Name) + "::RegisterMembers();\n}\n";
		return Out;
	}

	// ---- <Module>.init.gen.cpp ----

	// Structs in header and declaration order, each after the structs its
	// registered fields hold.
	std::vector<const FStructDecl*> StructOrder() const
	{
		std::vector<const FStructDecl*> Order;
		std::set<const FStructDecl*> Done;
		std::function<void(const FStructDecl&)> Visit = [&](const FStructDecl& S)
		{
			if (!Done.insert(&S).second)
				return;
			for (const FPropertyDecl& P : S.Properties)
			{
				if (P.ScriptAccess == EPropertyAccess::None)
					continue;
				const auto Found = StructsByName.find(P.Type.Name);
				if (Found != StructsByName.end())
					Visit(*Found->second);
			}
			Order.push_back(&S);
		};
		for (const FHeaderDecl& H : Headers)
			for (const FStructDecl& S : H.Structs)
				Visit(S);
		return Order;
	}

	std::string InitSource() const
	{
		const std::string& Module = Options.ModuleName;
		std::string Declarations;
		std::string Body;
		auto Call = [&](const std::string& Function, bool bTakesRegistration)
		{
			Declarations += "void " + Function + (bTakesRegistration ? "(FScriptRegistration& Reg);\n" : "();\n");
			Body += "\t" + Function + (bTakesRegistration ? "(Reg);\n" : "();\n");
		};
		Body += "\t// Enums\n";
		for (const FHeaderDecl& H : Headers)
			for (const FEnumDecl& E : H.Enums)
				Call(EnumFunction(Module, E), true);
		Body += "\t// Classes (their functions and properties come once every type is known)\n";
		for (const FHeaderDecl& H : Headers)
			for (const FClassDecl& C : H.Classes)
				Call(ClassFunction(C), true);
		Body += "\t// Structs, each after the structs its fields hold\n";
		for (const FStructDecl* S : StructOrder())
			if (S->Base.empty())
				Call(StructFunction(*S), true);
		Body += "\t// Events\n";
		for (const FHeaderDecl& H : Headers)
			for (const FDelegateDecl& D : H.Delegates)
				Call(DelegateFunction(Module, D), true);
		Body += "\t// Functions and properties\n";
		for (const FHeaderDecl& H : Headers)
			for (const FClassDecl& C : H.Classes)
				Call(ClassMembersFunction(C), false);

		std::string Out;
		Out += "// " + Module + ".init.gen.cpp: registers the script surface of the module " + Module +
		       " from its\n// reflected headers when the module's library is loaded, and removes it (owner " +
		       Literal(Module) + ")\n// when the library is unloaded. Written by the header tool; do not edit.\n";
		Out += "#include \"Harness/ScriptBinding.h\"\n\n";
		Out += Declarations;
		Out += "\nnamespace\n{\n";
		Out += "void RegisterScriptSurface([[maybe_unused]] FScriptRegistration& Reg)\n{\n" + Body + "}\n\n";
		Out += "// Registers at library load, unregisters at unload.\n";
		Out += "struct FScriptSurfaceRegistration\n{\n";
		Out += "\tFScriptSurfaceRegistration()\n\t{\n\t\tFScriptRegistration Reg(TEXT(" + Literal(Module) +
		       "));\n\t\tRegisterScriptSurface(Reg);\n\t}\n";
		Out += "\t~FScriptSurfaceRegistration() { FScriptRegistry::Get().UnregisterOwner(TEXT(" + Literal(Module) +
		       ")); }\n";
		Out += "\tFScriptSurfaceRegistration(const FScriptSurfaceRegistration&) = delete;\n";
		Out += "\tFScriptSurfaceRegistration& operator=(const FScriptSurfaceRegistration&) = delete;\n};\n\n";
		Out += "const FScriptSurfaceRegistration GScriptSurfaceRegistration;\n} // namespace\n";
		return Out;
	}

	const FCodeWriterOptions& Options;
	const std::vector<FHeaderDecl>& Headers;
	std::map<std::string, const FHeaderDecl*> HeaderOfType;
	std::map<std::string, const FStructDecl*> StructsByName;
};
} // namespace

std::string FileIdOf(const std::filesystem::path& Header, const std::filesystem::path& Root)
{
	std::filesystem::path Relative = std::filesystem::absolute(Header).lexically_normal().lexically_relative(
	    std::filesystem::absolute(Root).lexically_normal());
	if (Relative.empty() || *Relative.begin() == "..")
		Relative = Header.filename();
	std::string Id = "FID_";
	for (const char C : Relative.generic_string())
		Id += std::isalnum(static_cast<unsigned char>(C)) ? C : '_';
	return Id;
}

std::vector<FGeneratedFile> WriteModuleCode(const FCodeWriterOptions& Options, const std::vector<FHeaderDecl>& Headers)
{
	FWriter Writer(Options, Headers);
	return Writer.Run();
}
} // namespace KelHeaderTool
