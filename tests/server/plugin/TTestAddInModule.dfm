object TestAddInModule: TTestAddInModule
  OldCreateOrder = False
  AddinName = 'Quillpost Test'
  OnCreate = ModuleCreate
  OnDestroy = ModuleDestroy
  OnAfterAddinRegister = AfterAddinRegister
  OnBeforeAddinUnregister = BeforeAddinUnregister
  OnAddinInitialize = AddinInitialize
  OnAddinStartupComplete = AddinStartupComplete
  OnAddinBeginShutdown = AddinBeginShutdown
  OnAddinFinalize = AddinFinalize
  OnError = ModuleError
  Height = 150
  Width = 215
end
