/*
 * Prints errors on stderr under the command's prefix, with overlong words shortened. Text written
 * to an FCommandErrors stream is split into lines by its buffer and held there; Flush then makes
 * the replacements and passes each line to PrintCommandError.
 */
#include "CommandErrors.h"

#include <algorithm>
#include <cstdio>

namespace
{
// The start of the UTF-8 character at or before At.
size_t CharacterStart(const std::string& Text, size_t At)
{
	while (At > 0 && (static_cast<unsigned char>(Text[At]) & 0xC0) == 0x80)
		--At;
	return At;
}
} // namespace

std::string ShortenLongWords(const std::string& Text)
{
	std::string Out;
	size_t At = 0;
	while (At < Text.size())
	{
		const size_t End = std::min(Text.find_first_of(" \n\t", At), Text.size());
		const size_t Length = End - At;
		if (Length <= MaxShownWord)
			Out.append(Text, At, Length);
		else
		{
			// A 1000-byte ASCII word keeps its first 120 and last 60 bytes; in other text both
			// cuts move back to the start of a character.
			const size_t HeadEnd = CharacterStart(Text, At + MaxShownWord / 2);
			const size_t TailStart = CharacterStart(Text, End - MaxShownWord / 4);
			Out.append(Text, At, HeadEnd - At);
			Out += "...(" + std::to_string(Length) + " bytes)...";
			Out.append(Text, TailStart, End - TailStart);
		}
		if (End < Text.size())
			Out += Text[End];
		At = End + 1;
	}
	return Out;
}

void PrintCommandError(const std::string& Command, const std::string& Message)
{
	std::fflush(stdout);
	const std::string Shown = ShortenLongWords(Message);
	if (Command.empty())
		std::fprintf(stderr, "kelutils: %s\n", Shown.c_str());
	else
		std::fprintf(stderr, "kelutils %s: %s\n", Command.c_str(), Shown.c_str());
}

// The base class is built before Buffer exists, so it starts without one; rdbuf attaches it and
// clears the error state this left.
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
		// Replacing comes before shortening, which could cut a path apart. The search resumes
		// after the inserted text, so a Shown that contains Text cannot loop.
		for (const auto& [From, To] : Buffer.Replacements)
			for (size_t At = Line.find(From); At != std::string::npos; At = Line.find(From, At + To.size()))
				Line.replace(At, From.size(), To);
		PrintCommandError(Buffer.Command, Line);
	}
	Buffer.Held.clear();
}

void FCommandErrors::ShowAs(std::string Text, std::string Shown)
{
	// An empty Text would match at each position without end.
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
