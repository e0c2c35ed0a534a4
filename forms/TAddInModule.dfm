object AddInModule: TAddInModule
  OldCreateOrder = False
  AddinName = 'Quillpost'
  Height = 150
  Width = 215
end
