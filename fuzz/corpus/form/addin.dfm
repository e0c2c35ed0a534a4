object AddInModule: TTestModule
  OldCreateOrder = False
  AddinName = 'Quillpost'
  Height = 150
  Width = 215
end
