#include "HAL/FileManager.h"

namespace
{
class FHostFileManager final : public IFileManager
{
};
} // namespace

IFileManager& IFileManager::Get()
{
	static FHostFileManager Instance;
	return Instance;
}
