If Not UtilsLibrary.IsBlank(CurrentRecord.Postcode) then begin
  If NOT UtilsLibrary.IsValueInLookup(Copy(CurrentRecord.Postcode,2,5), 'lookupX_' + UtilsLibrary.GetValueFromLookup('D', 'lookupCodeVersion', 'Code', 'Version'),'Code') then
    ValidateLog.LogException('EE037')
  else ValidateLog.LogException('EW037.1');
end;
