#include "JsonText.h"

#include "JsonString.h"

#include <charconv>
#include <cmath>

void FJsonText::NewLine(size_t Depth)
{
	if (bCompact)
		return;
	Text += '\n';
	Text.append(Depth * 2, ' ');
}

void FJsonText::BeforeValue()
{
	if (Scopes.empty())
	{
		checkf(Text.empty(), "a JSON text holds one root value");
		return;
	}
	FScope& Scope = Scopes.back();
	if (Scope.bObject)
	{
		checkf(Scope.bKeyPending, "a value inside an object needs a key");
		Scope.bKeyPending = false;
		return;
	}
	if (!Scope.bEmpty)
		Text += ',';
	Scope.bEmpty = false;
	NewLine(Scopes.size());
}

FJsonText& FJsonText::Key(std::string_view Name)
{
	checkf(!Scopes.empty() && Scopes.back().bObject && !Scopes.back().bKeyPending, "a key belongs inside an object");
	FScope& Scope = Scopes.back();
	if (!Scope.bEmpty)
		Text += ',';
	Scope.bEmpty = false;
	NewLine(Scopes.size());
	AppendQuoted(Name);
	Text += bCompact ? ":" : ": ";
	Scope.bKeyPending = true;
	return *this;
}

void FJsonText::Open(char Bracket, bool bObject)
{
	BeforeValue();
	Text += Bracket;
	Scopes.push_back({bObject, true, false});
}

void FJsonText::Close(char Bracket, bool bObject)
{
	checkf(!Scopes.empty() && Scopes.back().bObject == bObject && !Scopes.back().bKeyPending,
	       "unbalanced end of a JSON scope");
	const bool bEmpty = Scopes.back().bEmpty;
	Scopes.pop_back();
	if (!bEmpty)
		NewLine(Scopes.size());
	Text += Bracket;
}

FJsonText& FJsonText::BeginObject()
{
	Open('{', true);
	return *this;
}

FJsonText& FJsonText::EndObject()
{
	Close('}', true);
	return *this;
}

FJsonText& FJsonText::BeginArray()
{
	Open('[', false);
	return *this;
}

FJsonText& FJsonText::EndArray()
{
	Close(']', false);
	return *this;
}

FJsonText& FJsonText::String(std::string_view Value)
{
	BeforeValue();
	AppendQuoted(Value);
	return *this;
}

void FJsonText::AppendQuoted(std::string_view Value)
{
	KelToolsText::AppendJsonString(Text, Value);
}

FJsonText& FJsonText::Integer(int64 Value)
{
	BeforeValue();
	Text += std::to_string(Value);
	return *this;
}

namespace
{
template <typename T> void AppendShortest(std::string& Out, T Value)
{
	if (!std::isfinite(Value))
	{
		Out += "null";
		return;
	}
	char Buffer[64];
	const auto Result = std::to_chars(Buffer, Buffer + sizeof(Buffer), Value);
	Out.append(Buffer, Result.ptr);
}
} // namespace

FJsonText& FJsonText::Float(float Value)
{
	BeforeValue();
	AppendShortest(Text, Value);
	return *this;
}

FJsonText& FJsonText::Double(double Value)
{
	BeforeValue();
	AppendShortest(Text, Value);
	return *this;
}

FJsonText& FJsonText::Bool(bool Value)
{
	BeforeValue();
	Text += Value ? "true" : "false";
	return *this;
}

FJsonText& FJsonText::Null()
{
	BeforeValue();
	Text += "null";
	return *this;
}
