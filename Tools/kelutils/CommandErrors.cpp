#include "CommandErrors.h"

#include <cstdio>

void PrintCommandError(const std::string& Command, const std::string& Message)
{
	std::fflush(stdout);
	if (Command.empty())
		std::fprintf(stderr, "kelutils: %s\n", Message.c_str());
	else
		std::fprintf(stderr, "kelutils %s: %s\n", Command.c_str(), Message.c_str());
}

FCommandErrors::FCommandErrors(std::string Command) : std::ostream(nullptr)
{
	Buffer.Command = std::move(Command);
	rdbuf(&Buffer);
}

FCommandErrors::~FCommandErrors()
{
	Flush();
}

void FCommandErrors::Flush()
{
	if (!Buffer.Line.empty())
		Buffer.EndLine();
	for (std::string& Line : Buffer.Held)
	{
		for (const auto& [From, To] : Buffer.Replacements)
			for (size_t At = Line.find(From); At != std::string::npos; At = Line.find(From, At + To.size()))
				Line.replace(At, From.size(), To);
		PrintCommandError(Buffer.Command, Line);
	}
	Buffer.Held.clear();
}

void FCommandErrors::ShowAs(std::string Text, std::string Shown)
{
	if (!Text.empty())
		Buffer.Replacements.emplace_back(std::move(Text), std::move(Shown));
}

FCommandErrors::FLineBuffer::int_type FCommandErrors::FLineBuffer::overflow(int_type C)
{
	if (traits_type::eq_int_type(C, traits_type::eof()))
		return traits_type::not_eof(C);
	const char Ch = traits_type::to_char_type(C);
	if (Ch == '\n')
		EndLine();
	else
		Line += Ch;
	return C;
}

std::streamsize FCommandErrors::FLineBuffer::xsputn(const char* Text, std::streamsize Count)
{
	for (std::streamsize I = 0; I < Count; ++I)
		overflow(traits_type::to_int_type(Text[I]));
	return Count;
}

void FCommandErrors::FLineBuffer::EndLine()
{
	Held.push_back(std::move(Line));
	Line.clear();
}
