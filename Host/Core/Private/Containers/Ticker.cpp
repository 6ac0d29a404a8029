#include "Containers/Ticker.h"

#include <atomic>

struct FTSTicker::FElement
{
	FTickerDelegate Delegate;
	double Delay = 0.0;
	double FireTime = 0.0;
	std::atomic<bool> bRemoved{false};
};

FTSTicker::FTSTicker() = default;

FTSTicker::~FTSTicker() = default;

FTSTicker& FTSTicker::GetCoreTicker()
{
	static FTSTicker* const Core = new FTSTicker;
	return *Core;
}

FTSTicker::FDelegateHandle FTSTicker::AddTicker(const FTickerDelegate& Delegate, float InDelay)
{
	auto Element = std::make_shared<FElement>();
	Element->Delegate = Delegate;
	Element->Delay = InDelay > 0.0f ? double(InDelay) : 0.0;
	std::lock_guard Lock(Mutex);
	Element->FireTime = CurrentTime + Element->Delay;
	Elements.push_back(Element);
	return FDelegateHandle(TSharedPtr<FElement>(Element));
}

FTSTicker::FDelegateHandle FTSTicker::AddTicker(const TCHAR* InName, float InDelay, FTickerFunction Function)
{
	(void)InName;
	return AddTicker(FTickerDelegate::CreateLambda(std::move(Function)), InDelay);
}

void FTSTicker::RemoveTicker(FDelegateHandle Handle)
{
	GetCoreTicker().Remove(Handle);
}

bool FTSTicker::Remove(FDelegateHandle Handle)
{
	const TSharedPtr<FElement> Element = Handle.Pin();
	if (!Element.IsValid())
		return false;
	std::lock_guard Lock(Mutex);
	for (auto It = Elements.begin(); It != Elements.end(); ++It)
	{
		if (*It == Element.Native())
		{
			(*It)->bRemoved = true;
			Elements.erase(It);
			return true;
		}
	}
	return false;
}

void FTSTicker::Tick(float DeltaTime)
{
	std::vector<std::shared_ptr<FElement>> Due;
	double Now;
	{
		std::lock_guard Lock(Mutex);
		CurrentTime += double(DeltaTime);
		Now = CurrentTime;
		for (const auto& Element : Elements)
			if (Element->FireTime <= Now)
				Due.push_back(Element);
	}
	for (const auto& Element : Due)
	{
		if (Element->bRemoved)
			continue;
		const bool bKeep = Element->Delegate.IsBound() && Element->Delegate.Execute(DeltaTime);
		if (bKeep)
		{
			std::lock_guard Lock(Mutex);
			Element->FireTime = Now + Element->Delay;
		}
		else
			Remove(FDelegateHandle(TSharedPtr<FElement>(Element)));
	}
}

int32 FTSTicker::GetNumTickers() const
{
	std::lock_guard Lock(Mutex);
	return int32(Elements.size());
}
