// The service hosts a kelutils run hands the module from its environment:
// KEL_SERVICE_HOST_EN_US and KEL_SERVICE_HOST_ZH_CN, when set, become the
// game configuration's ServiceHost_EN_US and ServiceHost_ZH_CN in the
// module's section ([/Script/KelUtilsTools.KelServiceSettings], as a
// project's Config/DefaultGame.ini writes it), for this process only
// (GConfig->SetString: in memory, over what the ini file says). So a
// default FKelAPIConfig reaches a `kelutils serve --tls` on 127.0.0.1.
//
// A value is a host name, optionally with ":port": letters, digits and
// . - _ : [ ] only; any other value is ignored with one error line naming
// the variable, and an empty one counts as unset. Call once at start-up,
// on the main thread, before the module reads its configuration.
#pragma once

void ApplyServiceHostEnvironment();
