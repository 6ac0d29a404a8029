// Did-you-mean for the command line: the choice nearest to a mistyped word.
//
// Nearness is the optimal string alignment distance (insertions, deletions,
// substitutions and swaps of two neighbouring letters, each costing 1),
// letter case ignored. A choice counts only within a third of the longer
// word's length (at least 1, at most 3 edits), or when the word is a
// prefix of it of at least 3 letters; of those the nearest wins, the first
// listed on a tie. Empty when nothing is near.
#pragma once

#include <string>
#include <vector>

std::string NearestChoice(const std::string& Given, const std::vector<std::string>& Choices);
