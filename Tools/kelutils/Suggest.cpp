#include "Suggest.h"

#include "AsciiCase.h"

#include <algorithm>

namespace
{
size_t AlignmentDistance(const std::string& A, const std::string& B)
{
	const size_t N = A.size(), M = B.size();
	std::vector<std::vector<size_t>> D(N + 1, std::vector<size_t>(M + 1, 0));
	for (size_t I = 0; I <= N; ++I)
		D[I][0] = I;
	for (size_t J = 0; J <= M; ++J)
		D[0][J] = J;
	for (size_t I = 1; I <= N; ++I)
		for (size_t J = 1; J <= M; ++J)
		{
			const size_t Cost = A[I - 1] == B[J - 1] ? 0 : 1;
			D[I][J] = std::min({D[I - 1][J] + 1, D[I][J - 1] + 1, D[I - 1][J - 1] + Cost});
			if (I > 1 && J > 1 && A[I - 1] == B[J - 2] && A[I - 2] == B[J - 1])
				D[I][J] = std::min(D[I][J], D[I - 2][J - 2] + 1);
		}
	return D[N][M];
}
} // namespace

std::string NearestChoice(const std::string& Given, const std::vector<std::string>& Choices)
{
	const std::string Word = KelToolsText::AsciiLowered(Given);
	std::string Best;
	size_t BestDistance = 0;
	for (const std::string& Choice : Choices)
	{
		const std::string Candidate = KelToolsText::AsciiLowered(Choice);
		const size_t Distance = AlignmentDistance(Word, Candidate);
		const size_t Allowed = std::clamp<size_t>(std::max(Word.size(), Candidate.size()) / 3, 1, 3);
		const bool bPrefix = Word.size() >= 3 && Candidate.compare(0, Word.size(), Word) == 0;
		if (Distance > Allowed && !bPrefix)
			continue;
		if (Best.empty() || Distance < BestDistance)
		{
			Best = Choice;
			BestDistance = Distance;
		}
	}
	return Best;
}
