// The include check's fixture: a module source that reaches past the engine's
// headers four ways, beside includes the check allows. Never compiled.
#include "FixtureThing.h"

#include "../../../../Host/HTTP/Private/HttpThread.h"
#include "Carried.h"
#include "CoreMinimal.h"
#include "Curl/CurlHttpRequest.h"
#include "Harness/EngineLoop.h"
#include "Reaches.generated.h"

#include <Harness/WorkerPool.h>
#include <vector>
