// The include check's fixture: a header a plug-in carries in a ThirdParty
// module's folder, which module sources may include. Never compiled.
#pragma once
