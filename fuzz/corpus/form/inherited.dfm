inherited M: TTestModule
  inherited Bar1: TTestBar [0]
    Count = 3
    Glyph.Data = {
      0A0B0C0D}
  end
end
